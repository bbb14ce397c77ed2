#include "worker/run_journal.h"

#include <QRandomGenerator>

RunJournal::RunJournal(const QString& path)
    : m_path(path)
    , m_file(path)
{
}

std::variant<std::unique_ptr<RunJournal>, file_ops::FileOpError> RunJournal::create(const QString& path,
                                                                                    const JournalHeader& header)
{
    // The header is written and flushed under a name of its own first, and the journal then
    // given its name without replacing anything: a run killed at any moment leaves either no
    // journal or one whose header is whole, and never takes the place of another file.
    const QString staged
        = path + QStringLiteral(".new-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    {
        QFile file(staged);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file_ops::error_for(file.errorString(), staged);
        const QByteArray line = header_line(header) + '\n';
        std::optional<file_ops::FileOpError> error;
        if (file.write(line) != line.size())
            error = file_ops::error_for(file.errorString(), staged);
        else
            error = file_ops::flush_to_disk(file);
        file.close();
        if (error) {
            QFile::remove(staged);
            return *error;
        }
    }
    if (auto error = file_ops::rename_no_replace(staged, path)) {
        QFile::remove(staged);
        if (file_ops::is_name_taken(*error))
            return file_ops::error_for(system_text(error->code), path, QString(), error->code);
        return *error;
    }
    std::unique_ptr<RunJournal> journal(new RunJournal(path));
    if (!journal->m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return file_ops::error_for(journal->m_file.errorString(), path);
    return journal;
}

std::optional<file_ops::FileOpError> RunJournal::intend(const JournalStep& step)
{
    JournalStep recorded = step;
    recorded.from = journal_path(step.from);
    recorded.to = journal_path(step.to);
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
