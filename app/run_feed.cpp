#include "app/run_feed.h"

#include "worker/rename_thread.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr int FRAME_MS = 33;
// Well inside a frame, so a long backlog never holds the event loop noticeably.
constexpr qint64 BATCH_BUDGET_NS = 12 * 1000 * 1000;
constexpr int EVENTS_BETWEEN_CLOCK_READS = 64;

} // namespace

RunFeed::RunFeed(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(FRAME_MS);
    connect(&m_timer, &QTimer::timeout, this, &RunFeed::deliver);
}

void RunFeed::follow(RenameThread* worker)
{
    // Direct: the worker itself puts each signal into the queue. The window outlives its
    // workers (it waits for a running one before it goes), so `this` is always there.
    connect(
        worker,
        &RenameThread::progress_update,
        this,
        [this](int current, int total, const QString& filename) {
            push(Progress {current, total, filename});
        },
        Qt::DirectConnection);
    connect(
        worker,
        &RenameThread::item_completed,
        this,
        [this](const RenameResult& result) { push(result); },
        Qt::DirectConnection);
    connect(
        worker,
        &RenameThread::journal_step,
        this,
        [this](const JournalStep& step) { push(step); },
        Qt::DirectConnection);
    connect(
        worker,
        &RenameThread::finished_signal,
        this,
        [this](const RenameStats& stats) { push(stats); },
        Qt::DirectConnection);
}

void RunFeed::push(Event event)
{
    bool wake = false;
    {
        const QMutexLocker lock(&m_mutex);
        m_incoming.push_back(std::move(event));
        wake = !std::exchange(m_scheduled, true);
    }
    // One call to the window's thread when the feed was idle; the timer does the rest.
    if (wake)
        QMetaObject::invokeMethod(
            this, [this] { m_timer.start(); }, Qt::QueuedConnection);
}

void RunFeed::deliver()
{
    {
        const QMutexLocker lock(&m_mutex);
        std::move(m_incoming.begin(), m_incoming.end(), std::back_inserter(m_pending));
        m_incoming.clear();
    }
    QElapsedTimer clock;
    clock.start();
    m_delivering = true;
    int handed = 0;
    while (!m_pending.empty()) {
        if (++handed % EVENTS_BETWEEN_CLOCK_READS == 0 && clock.nsecsElapsed() > BATCH_BUDGET_NS)
            break;
        Event event = std::move(m_pending.front());
        m_pending.pop_front();
        if (const auto* progress = std::get_if<Progress>(&event)) {
            emit progress_update(progress->current, progress->total, progress->filename);
        } else if (const auto* result = std::get_if<RenameResult>(&event)) {
            emit item_completed(*result);
        } else if (const auto* step = std::get_if<JournalStep>(&event)) {
            emit journal_step(*step);
        } else {
            // The summary opens a modal box: the batch before it is shown whole first.
            m_delivering = false;
            emit batch_delivered();
            emit finished_signal(std::get<RenameStats>(event));
            m_delivering = true;
        }
    }
    m_delivering = false;
    emit batch_delivered();
    if (m_pending.empty()) {
        const QMutexLocker lock(&m_mutex);
        // Caught up: what came in meanwhile waits for the next frame.
        m_timer.setInterval(FRAME_MS);
        if (m_incoming.empty()) {
            m_scheduled = false;
            m_timer.stop();
        }
    } else {
        // Behind the worker: the next batch as soon as the event loop has had its turn, rather
        // than a frame later, so a backlog does not outlast the run by the idle time between frames.
        m_timer.setInterval(clock.nsecsElapsed() > BATCH_BUDGET_NS ? 0 : FRAME_MS);
    }
}
