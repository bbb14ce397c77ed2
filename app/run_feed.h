#pragma once

#include "worker/rename_result.h"
#include "worker/undo_journal.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <variant>

class RenameThread;

// Hands a worker's signals on to the window in batches, about thirty times a second. A worker
// may finish hundreds of documents between two frames; applying each one as it arrives would
// keep the window busy with rows nobody can see change. The signals keep their order, and a
// batch stops after a short slice of time so the window answers between batches. They are
// taken in on the worker's thread, into a queue of our own: three queued calls per document
// were themselves most of the window's share of a long run.
class RunFeed : public QObject
{
    Q_OBJECT

public:
    explicit RunFeed(QObject* parent = nullptr);

    // Takes the worker's signals from now on; they arrive queued and wait here.
    void follow(RenameThread* worker);
    // True while a batch is being handed on: the receivers may leave what only the last state
    // of a batch shows (a statistics line) to batch_delivered.
    bool delivering() const { return m_delivering; }

signals:
    void progress_update(int current, int total, const QString& filename);
    void item_completed(const RenameResult& result);
    void journal_step(const JournalStep& step);
    // Sent after the batch that ends with the run's last record, outside any batch.
    void finished_signal(const RenameStats& stats);
    // After each batch, before control returns to the event loop.
    void batch_delivered();

private:
    struct Progress
    {
        int current;
        int total;
        QString filename;
    };
    using Event = std::variant<Progress, RenameResult, JournalStep, RenameStats>;

    // On the worker's thread.
    void push(Event event);
    void deliver();

    QMutex m_mutex;
    std::deque<Event> m_incoming; // guarded by m_mutex
    bool m_scheduled = false; // guarded by m_mutex: the timer runs or is about to start
    std::deque<Event> m_pending; // taken in, not yet handed on
    QTimer m_timer;
    bool m_delivering = false;
};
