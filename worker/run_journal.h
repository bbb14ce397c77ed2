#pragma once

#include "worker/file_ops.h"
#include "worker/undo_journal.h"

#include <QFile>

#include <memory>
#include <variant>
#include <vector>

// The journal file of one run, written ahead of every change: a step is on disk before the change
// it describes is made, and its completion is written after, so a run killed at any moment leaves
// a journal that undo can resolve against the disk. Belongs to the worker's thread.
class RunJournal
{
public:
    // Creates the file at `path` with the header; refuses a path where anything stands already.
    static std::variant<std::unique_ptr<RunJournal>, file_ops::FileOpError> create(const QString& path,
                                                                                   const JournalHeader& header);

    // Appends the step of a change about to be made, its paths as the journal records them.
    std::optional<file_ops::FileOpError> intend(const JournalStep& step);
    // The same for several steps at once, in one write: a group of copies is announced together.
    std::optional<file_ops::FileOpError> intend(const std::vector<JournalStep>& steps);
    // Appends that the change of the document at `index` was made.
    std::optional<file_ops::FileOpError> complete(int index);
    // The same for several documents, in one write.
    std::optional<file_ops::FileOpError> complete(const std::vector<int>& indexes);
    // Puts everything appended so far on the disk.
    std::optional<file_ops::FileOpError> sync();

    const QString& path() const { return m_path; }
    // How many changes were announced: none, and the run changed nothing.
    int announced() const { return m_announced; }

private:
    explicit RunJournal(const QString& path);
    // `lines` ends with a newline. One write each: a run killed between two writes leaves whole
    // lines only, and a write cut short (a full disk, the power) leaves a last line undo skips.
    std::optional<file_ops::FileOpError> append(const QByteArray& lines);
    QByteArray step_line(const JournalStep& step) const;

    QString m_path;
    QFile m_file;
    int m_announced = 0;
};

// The header of a run over `files` into `output_dir`: a new id, the time now, and every folder the
// run may change (the output directory, and each document's own folder, which a rename in place
// or a move out of it changes), all absolute, so that undo finds them from any working directory.
JournalHeader journal_header_for(const QString& output_dir, const QStringList& files, const QString& version);
