/*
 * Collects a worker's results by running its thread to the end while the caller blocks.
 */
#include "tests/support/worker_records.h"

#include "worker/rename_thread.h"

QList<RenameResult> records_of_run(RenameThread& worker)
{
    QList<RenameResult> records;
    // Direct, because a queued call would wait for an event loop that wait() blocks.
    QObject::connect(
        &worker,
        &RenameThread::item_completed,
        &worker,
        [&records](const RenameResult& result) { records << result; },
        Qt::DirectConnection);
    worker.start();
    worker.wait();
    return records;
}
