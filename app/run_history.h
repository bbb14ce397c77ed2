#pragma once

#include "worker/file_ops.h"
#include "worker/run_journal.h"
#include "worker/undo_journal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

// The runs of the window that changed files, each kept as its journal in the application's data
// folder, so that a run can be taken back days later with the checks of "撤销上次重命名".
namespace run_history {

// How many runs are kept: keeping one more removes the oldest journal.
constexpr int KEPT_RUNS = 50;
// And how much they may hold in all: a run of a hundred thousand documents keeps a journal of about
// 40 MB. The newest run is kept whatever its size.
constexpr qint64 KEPT_BYTES = qint64(512) * 1024 * 1024;

struct Entry
{
    QString path; // the journal file
    QDateTime started; // local time
    QString output_dir;
    int documents = 0; // the documents the run changed
    int copies = 0; // the changes by kind
    int renames = 0;
    int moves = 0;
    QDateTime undone_at; // valid once the run was taken back
    QString problem; // why the journal cannot be read; empty when it can

    bool undone() const { return undone_at.isValid(); }
};

// Where the journals are kept; empty when the system names no data folder.
QString folder();

// The kept runs, newest first; a journal without changes is not listed.
QList<Entry> list();

// The journal of a run about to start, made in folder().
std::variant<std::unique_ptr<RunJournal>, file_ops::FileOpError> begin(const JournalHeader& header);

// Closes a run's journal: one that announced no change is removed; then the oldest journals
// beyond KEPT_RUNS or KEPT_BYTES are removed.
void end(std::unique_ptr<RunJournal> journal);

// Removes the oldest journals beyond `keep`, and those that would take the newest ones past
// `keep_bytes` in all (the newest is kept whatever its size).
void prune(int keep = KEPT_RUNS, qint64 keep_bytes = KEPT_BYTES);

// An entry's journal read anew: its steps, with those not to be trusted refused.
std::variant<LoadedJournal, QString> load(const QString& path);

// Writes into the journal that its run was taken back; it stays listed, no longer offered.
std::optional<QString> mark_undone(const QString& path, const QDateTime& when = QDateTime::currentDateTime());

// The window's side of the history: the journal of the run going on, and which entry is its last
// run's.
class Recorder
{
public:
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // A run killed with the window keeps its journal: it can be taken back at the next start.
    ~Recorder();

    // Before the worker starts: the journal to give it, or null when none could be made (the run
    // then goes on without a history entry, and problem() says why).
    RunJournal* begin(const QStringList& files, const QString& output_dir);
    // Once the worker has finished: its journal closed, kept only if the run changed files.
    void end();
    // The last run that changed files is being taken back by "撤销上次重命名".
    void last_run_undone();
    // The run of `journal` was taken back from the history: if it was the last, it is no longer.
    void undone(const QString& journal);

    // The journal of the last run that changed files; empty when there is none.
    const QString& last_run() const { return m_last_run; }
    const QString& problem() const { return m_problem; }

private:
    std::unique_ptr<RunJournal> m_journal;
    QString m_last_run;
    QString m_problem;
};

} // namespace run_history
