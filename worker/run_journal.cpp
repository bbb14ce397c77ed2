#include "worker/run_journal.h"

#include "base/path_rules.h"

#include <QUuid>

RunJournal::RunJournal(const QString& path)
    : m_path(path)
    , m_file(path)
{
}

std::variant<std::unique_ptr<RunJournal>, file_ops::FileOpError> RunJournal::create(const QString& path,
                                                                                    const JournalHeader& header)
{
    std::unique_ptr<RunJournal> journal(new RunJournal(path));
    // A journal never takes the place of another file, an older journal least of all. Killed
    // before its header is written, it is left empty, which undo reads as a run that changed nothing.
    if (!journal->m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return file_ops::error_for(journal->m_file.errorString(), path);
    if (auto error = journal->append(header_line(header)))
        return *error;
    if (auto error = journal->sync())
        return *error;
    return journal;
}

std::optional<file_ops::FileOpError> RunJournal::intend(const JournalStep& step)
{
    JournalStep recorded = step;
    recorded.from = journal_path(step.from);
    recorded.to = journal_path(step.to);
    ++m_announced;
    return append(journal_line(recorded));
}

std::optional<file_ops::FileOpError> RunJournal::complete(int index)
{
    return append(completion_line(index));
}

std::optional<file_ops::FileOpError> RunJournal::sync()
{
    return file_ops::flush_to_disk(m_file);
}

std::optional<file_ops::FileOpError> RunJournal::append(const QByteArray& line)
{
    // One write per line: a run killed between two writes leaves whole lines only.
    const QByteArray bytes = line + '\n';
    if (m_file.write(bytes) != bytes.size())
        return file_ops::error_for(m_file.errorString(), m_path);
    return std::nullopt;
}

JournalHeader journal_header_for(const QString& output_dir, const QStringList& files, const QString& version)
{
    JournalHeader header;
    header.run_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    header.started = QDateTime::currentDateTimeUtc();
    header.version = version;
    header.output_dir = journal_path(output_dir);
    header.folders << header.output_dir;
    for (const QString& file : files) {
        const QString folder = journal_path(path_rules::directory(journal_path(file)));
        if (!header.folders.contains(folder))
            header.folders << folder;
    }
    return header;
}
