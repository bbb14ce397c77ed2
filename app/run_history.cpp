/*
 * Stores the journal of each run as a file of its own in the application's data folder and reads
 * those files back as a history. The free functions keep no state between calls: the file names
 * give the order for pruning, and what the files hold gives the entries. A run passes through
 * begin, which creates its journal, and end, which closes it, drops it if nothing changed and then
 * prunes. Recorder owns the one journal that is open and remembers the path of the last run that
 * changed files.
 */
#include "app/run_history.h"

#include "app/version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace run_history {

namespace {

const QString NAME_FILTER = QStringLiteral("run-*.journal");

// Newest first: the names begin with the run's start in UTC.
QStringList journal_names(const QDir& dir)
{
    // Name order equals time order because the stamp in the name has a fixed width, so no file has
    // to be opened to find the oldest.
    QStringList names = dir.entryList({NAME_FILTER}, QDir::Files, QDir::Name);
    std::reverse(names.begin(), names.end());
    return names;
}

// Refused steps are counted with the rest, so the entry tells what the run did rather than what
// can still be taken back. A document with two steps, say a rename and a move, adds one to each
// kind but only one to `documents`, since the set holds its index once.
Entry entry_of(const QString& path, const LoadedJournal& journal)
{
    Entry entry;
    entry.path = path;
    entry.started = journal.header.started.toLocalTime();
    entry.output_dir
        = journal.header.output_dir.isEmpty() ? journal.header.folders.value(0) : journal.header.output_dir;
    // Without an undone mark the time is invalid and stays so after the conversion, which is what
    // undone() tests.
    entry.undone_at = journal.undone_at.toLocalTime();
    QSet<int> documents;
    QList<JournalStep> steps = journal.steps;
    for (const UndoOutcome& refused : journal.refused)
        steps << refused.step;
    for (const JournalStep& step : steps) {
        documents.insert(step.index);
        if (step.kind == JournalStep::Kind::Copied)
            ++entry.copies;
        else if (step.kind == JournalStep::Kind::Moved)
            ++entry.moves;
        else
            ++entry.renames;
    }
    entry.documents = documents.size();
    return entry;
}

} // namespace

QString folder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("runs"));
}

QList<Entry> list()
{
    QList<Entry> entries;
    const QString dir_path = folder();
    if (dir_path.isEmpty())
        return entries;
    const QDir dir(dir_path);
    for (const QString& name : journal_names(dir)) {
        const QString path = dir.filePath(name);
        const std::variant<LoadedJournal, QString> loaded = load(path);
        if (const auto* problem = std::get_if<QString>(&loaded)) {
            Entry entry;
            entry.path = path;
            entry.problem = *problem;
            entries << entry;
            continue;
        }
        const LoadedJournal& journal = std::get<LoadedJournal>(loaded);
        // A run killed before its first change, or one that changed nothing.
        if (journal.steps.isEmpty() && journal.refused.isEmpty())
            continue;
        entries << entry_of(path, journal);
    }
    // The start read from the journal decides the final order; being stable, the sort leaves equal
    // starts in the order of their names.
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.started > b.started; });
    return entries;
}

std::variant<std::unique_ptr<RunJournal>, file_ops::FileOpError> begin(const JournalHeader& header)
{
    const QString dir_path = folder();
    if (dir_path.isEmpty())
        return file_ops::error_for(QStringLiteral("系统没有提供应用程序数据文件夹"), QString());
    if (!QDir().mkpath(dir_path))
        return file_ops::error_for(QStringLiteral("无法创建运行记录文件夹"), dir_path);
    // A start of 2024-03-05 14:07:09.042 UTC with an id beginning "ab12cd34" gives
    // "run-20240305-140709042-ab12cd34.journal". UTC keeps the order when the local clock shifts,
    // and the id parts runs begun in the same millisecond.
    const QString name = QStringLiteral("run-%1-%2.journal")
                             .arg(QLocale::c().toString(header.started.toUTC(), QStringLiteral("yyyyMMdd-HHmmsszzz")),
                                  header.run_id.left(8));
    return RunJournal::create(QDir(dir_path).filePath(name), header);
}

void end(std::unique_ptr<RunJournal> journal)
{
    if (journal) {
        // Both are read first, as the journal is gone after the reset.
        const QString path = journal->path();
        const bool changed = journal->announced() > 0;
        journal.reset(); // closed before it is removed, which Windows needs
        if (!changed)
            QFile::remove(path);
    }
    prune();
}

// `held` only grows, so once the limit is passed every older journal goes too. With a limit of 512
// MB and sizes of 300, 200 and 100, the sums are 300, 500 and 600: the third is removed.
void prune(int keep, qint64 keep_bytes)
{
    const QString dir_path = folder();
    if (dir_path.isEmpty())
        return;
    const QDir dir(dir_path);
    const QStringList names = journal_names(dir);
    qint64 held = 0;
    for (int at = 0; at < names.size(); ++at) {
        const QString path = dir.filePath(names.at(at));
        held += QFileInfo(path).size();
        if (at >= keep || (at > 0 && held > keep_bytes))
            QFile::remove(path);
    }
}

std::variant<LoadedJournal, QString> load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取运行记录: %1: '%2'").arg(file.errorString(), path);
    return load_journal(file.readAll());
}

std::optional<QString> mark_undone(const QString& path, const QDateTime& when)
{
    // Append keeps what the journal already holds, while reading is needed to look at its last
    // byte.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return QStringLiteral("%1: '%2'").arg(file.errorString(), path);
    // A run killed in the middle of a line left it without its end.
    QByteArray line = undone_line(when) + '\n';
    if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
        line.prepend('\n');
    if (file.write(line) != line.size())
        return QStringLiteral("%1: '%2'").arg(file.errorString(), path);
    if (const auto error = file_ops::flush_to_disk(file))
        return error->message;
    return std::nullopt;
}

Recorder::~Recorder()
{
    if (m_journal)
        run_history::end(std::move(m_journal));
}

// The returned pointer is not owned by the caller and is valid until end() or the next begin().
RunJournal* Recorder::begin(const QStringList& files, const QString& output_dir)
{
    m_problem.clear();
    if (m_journal)
        end();
    auto created = run_history::begin(journal_header_for(output_dir, files, QStringLiteral(CORVANEL_VERSION)));
    if (const auto* error = std::get_if<file_ops::FileOpError>(&created)) {
        m_problem = QStringLiteral("无法保存运行记录: ") + error->message;
        // This run, unrecorded, may become the last one: the button's undo is then not the
        // kept journal's.
        m_last_run.clear();
        return nullptr;
    }
    m_journal = std::move(std::get<std::unique_ptr<RunJournal>>(created));
    return m_journal.get();
}

void Recorder::end()
{
    if (!m_journal)
        return;
    const QString path = m_journal->path();
    const bool changed = m_journal->announced() > 0;
    run_history::end(std::move(m_journal));
    // A run that changed nothing leaves the one before it as the last.
    if (changed)
        m_last_run = path;
}

// The run is forgotten even if the mark cannot be written; problem() then tells why.
void Recorder::last_run_undone()
{
    if (m_last_run.isEmpty())
        return;
    if (const auto problem = mark_undone(m_last_run))
        m_problem = QStringLiteral("无法在运行记录中记下撤销: ") + *problem;
    m_last_run.clear();
}

void Recorder::undone(const QString& journal)
{
    if (journal == m_last_run)
        m_last_run.clear();
}

} // namespace run_history
