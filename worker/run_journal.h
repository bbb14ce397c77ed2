#pragma once

#include "worker/file_ops.h"
#include "worker/undo_journal.h"

#include <QFile>

#include <memory>
#include <variant>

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
    // Appends that the change of the document at `index` was made.
    std::optional<file_ops::FileOpError> complete(int index);
    // Puts everything appended so far on the disk.
    std::optional<file_ops::FileOpError> sync();

    const QString& path() const { return m_path; }
    // How many changes were announced: none, and the run changed nothing.
    int announced() const { return m_announced; }

private:
    explicit RunJournal(const QString& path);
    std::optional<file_ops::FileOpError> append(const QByteArray& line);

    QString m_path;
    QFile m_file;
    int m_announced = 0;
};

// The header of a run over `files` into `output_dir`: a new id, the time now, and every folder the
// run may change (the output directory, and each document's own folder, which a rename in place
// or a move out of it changes), all absolute, so that undo finds them from any working directory.
JournalHeader journal_header_for(const QString& output_dir, const QStringList& files, const QString& version);
