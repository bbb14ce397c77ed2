#include "worker/run_journal.h"

#include "base/path_rules.h"

#include <QSet>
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
    if (auto error = journal->append(header_line(header) + '\n'))
        return *error;
    if (auto error = journal->sync())
        return *error;
    return journal;
}

QByteArray RunJournal::step_line(const JournalStep& step) const
{
    JournalStep recorded = step;
    recorded.from = journal_path(step.from);
    recorded.to = journal_path(step.to);
    return journal_line(recorded) + '\n';
}

std::optional<file_ops::FileOpError> RunJournal::intend(const JournalStep& step)
{
    return intend(std::vector<JournalStep> {step});
}

std::optional<file_ops::FileOpError> RunJournal::intend(const std::vector<JournalStep>& steps)
{
    QByteArray lines;
    for (const JournalStep& step : steps)
        lines += step_line(step);
    m_announced += int(steps.size());
    return lines.isEmpty() ? std::nullopt : append(lines);
}

std::optional<file_ops::FileOpError> RunJournal::complete(int index)
{
    return complete(std::vector<int> {index});
}

std::optional<file_ops::FileOpError> RunJournal::complete(const std::vector<int>& indexes)
{
    QByteArray lines;
    for (const int index : indexes)
        lines += completion_line(index) + '\n';
    return lines.isEmpty() ? std::nullopt : append(lines);
}

std::optional<file_ops::FileOpError> RunJournal::sync()
{
    return file_ops::flush_to_disk(m_file);
}

std::optional<file_ops::FileOpError> RunJournal::append(const QByteArray& lines)
{
    if (m_file.write(lines) != lines.size())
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
    // Most documents share their folder with others: a folder written as one seen before is not
    // made absolute again (at a hundred thousand documents that took the window 60 ms), and a
    // batch whose every document has a folder of its own is not quadratic.
    QSet<QString> seen;
    QSet<QString> listed {header.output_dir};
    for (const QString& file : files) {
        const QString written = path_rules::directory(file);
        if (seen.contains(written))
            continue;
        seen.insert(written);
        const QString folder = journal_path(path_rules::directory(journal_path(file)));
        if (!listed.contains(folder)) {
            listed.insert(folder);
            header.folders << folder;
        }
    }
    return header;
}
