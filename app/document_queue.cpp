#include "app/document_queue.h"

#include "base/path_rules.h"
#include "base/regular_file.h"
#include "reader/formats.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

bool DocumentQueue::is_queued_kind(const QString& path)
{
    return formats::kind_of_name(path).has_value();
}

QStringList DocumentQueue::documents_in(const QString& folder, bool subfolders)
{
    QStringList found;
    QStringList below;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (subfolders) {
            const QFileInfo info = entries.fileInfo();
            if (info.isDir() && !info.isSymLink()) {
                below << path_rules::join(folder, name);
                continue;
            }
        }
        // The name first: it costs no look at the disk.
        if (!formats::folder_scan_takes(name))
            continue;
        // The listing already tells a regular file apart; only links and unknown types are looked up.
        if (!entries.fileInfo().isFile())
            continue;
        found << path_rules::join(folder, name);
    }
    for (const QString& sub : below)
        found << documents_in(sub, true);
    return found;
}

#ifdef Q_OS_WIN
namespace {

// The file a path names (volume and file number), or for a path that names nothing (yet) the
// path itself as Windows compares it: one text for every spelling of one file.
QString file_key(const QString& path)
{
    if (!regular_file::has_online_only_attributes(path)) {
        if (const std::optional<regular_file::Identity> file = regular_file::identity_at(path, true))
            return QStringLiteral("%1:%2").arg(file->device).arg(file->inode);
    }
    return path_rules::long_path_form(path).toCaseFolded();
}

} // namespace
#endif

DocumentQueue::Added DocumentQueue::add(const QStringList& paths)
{
    Added outcome;
    m_row_of.reserve(m_paths.size() + paths.size());
    for (const QString& path : paths) {
        if (m_row_of.contains(path)) {
            outcome.duplicates << path;
            continue;
        }
#ifdef Q_OS_WIN
        const QString key = file_key(path);
        if (m_listed_as.contains(key)) {
            outcome.duplicates << path;
            continue;
        }
        m_listed_as.insert(key, path);
        m_key_of.insert(path, key);
#endif
        m_row_of.insert(path, m_paths.size());
        m_added_as.insert(path, m_next_added++);
        m_paths << path;
        outcome.added << path;
    }
    return outcome;
}

void DocumentQueue::remove_rows(const QList<int>& rows)
{
    const QSet<int> gone(rows.cbegin(), rows.cend());
    QStringList kept;
    kept.reserve(m_paths.size());
    m_row_of.clear();
    for (int row = 0; row < m_paths.size(); ++row) {
        if (gone.contains(row)) {
            drop_name(m_paths.at(row));
            m_added_as.remove(m_paths.at(row));
#ifdef Q_OS_WIN
            m_listed_as.remove(m_key_of.take(m_paths.at(row)));
#endif
            continue;
        }
        m_row_of.insert(m_paths.at(row), kept.size());
        kept << m_paths.at(row);
    }
    m_paths = kept;
}

void DocumentQueue::clear()
{
    m_paths.clear();
    m_row_of.clear();
    m_added_as.clear();
#ifdef Q_OS_WIN
    m_listed_as.clear();
    m_key_of.clear();
#endif
    m_names.clear();
    m_offered.clear();
}

void DocumentQueue::follow(const JournalStep& step)
{
    // The name was the run's to use; a document kept in the list goes back to its line.
    drop_name(step.from);
    if (step.kind != JournalStep::Kind::Copied)
        move_entry(step.from, step.to);
}

void DocumentQueue::follow_back(const JournalStep& step)
{
    if (step.kind != JournalStep::Kind::Copied)
        move_entry(step.to, step.from);
}

void DocumentQueue::move_entry(const QString& from, const QString& to)
{
    const auto entry = m_row_of.constFind(from);
    if (entry == m_row_of.cend() || m_row_of.contains(to))
        return;
    const int row = entry.value();
#ifdef Q_OS_WIN
    // Renamed, the file keeps its key; moved to another volume, it has a new one.
    const QString key = file_key(to);
    if (m_listed_as.value(key, from) != from)
        return;
    m_listed_as.remove(m_key_of.take(from));
    m_listed_as.insert(key, to);
    m_key_of.insert(to, key);
#endif
    m_paths[row] = to;
    m_row_of.remove(from);
    m_row_of.insert(to, row);
    m_added_as.insert(to, m_added_as.take(from));
}

namespace {

// A name as Explorer orders it: runs of digits by their value (more digits after equal ones count
// only as a tie: "t10" and "t010" stand together), the text between them by the collator, letter
// case aside. Done here rather than by the collator's numeric mode, which not every platform's
// collation service has.
class NaturalKey
{
public:
    NaturalKey(const QCollator& collator, const QString& text)
    {
        int i = 0;
        while (i < text.size()) {
            const int start = i;
            const bool digits = text.at(i).isDigit();
            while (i < text.size() && text.at(i).isDigit() == digits)
                ++i;
            Part part;
            part.number = digits;
            if (digits) {
                for (int d = start; d < i; ++d)
                    part.text.append(QChar(u'0' + text.at(d).digitValue()));
                while (part.text.size() > 1 && part.text.startsWith(QLatin1Char('0')))
                    part.text.remove(0, 1);
            } else {
                // Folded here: not every collation service leaves case aside when asked to.
                part.text = text.mid(start, i - start).toCaseFolded();
#ifndef Q_OS_WIN
                part.key = collator.sortKey(part.text);
#endif
            }
            m_parts.push_back(std::move(part));
        }
        Q_UNUSED(collator)
    }

    int compare(const NaturalKey& other, const QCollator& collator) const
    {
        const size_t common = std::min(m_parts.size(), other.m_parts.size());
        for (size_t i = 0; i < common; ++i) {
            const Part& a = m_parts[i];
            const Part& b = other.m_parts[i];
            if (a.number != b.number)
                return a.number ? -1 : 1; // digits before letters, as Explorer puts them
            if (a.number) {
                if (a.text.size() != b.text.size())
                    return a.text.size() < b.text.size() ? -1 : 1;
                if (const int c = a.text.compare(b.text))
                    return c;
                continue;
            }
#ifdef Q_OS_WIN
            // Qt's sort keys on Windows compare bytes the system never wrote: the collator itself.
            if (const int c = collator.compare(a.text, b.text))
                return c;
#else
            Q_UNUSED(collator)
            if (const int c = a.key->compare(*b.key))
                return c;
#endif
        }
        if (m_parts.size() != other.m_parts.size())
            return m_parts.size() < other.m_parts.size() ? -1 : 1;
        return 0;
    }

private:
    struct Part
    {
        bool number = false;
        QString text; // digits without leading zeros, or the text folded
#ifndef Q_OS_WIN
        std::optional<QCollatorSortKey> key;
#endif
    };
    std::vector<Part> m_parts;
};

} // namespace

void DocumentQueue::sort(SortKey key)
{
    // The "C" locale (a console without a language) compares code points only; the people this is
    // for read Chinese.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : QLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Entry
    {
        QString path;
        NaturalKey name;
        NaturalKey folder;
        QString type;
        quint64 added;
    };
    std::vector<Entry> entries;
    entries.reserve(m_paths.size());
    for (const QString& path : m_paths) {
        const QString name = path_rules::file_name(path);
        entries.push_back({path,
                           NaturalKey(collator, name),
                           NaturalKey(collator, path_rules::directory(path)),
                           path_rules::extension(name).toLower(),
                           m_added_as.value(path)});
    }
    const auto by_name = [&collator](const Entry& a, const Entry& b) {
        if (const int c = a.name.compare(b.name, collator))
            return c < 0;
        if (const int c = a.folder.compare(b.folder, collator))
            return c < 0;
        return a.added < b.added;
    };
    switch (key) {
    case SortKey::QueueOrder:
        std::stable_sort(
            entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.added < b.added; });
        break;
    case SortKey::Name:
        std::stable_sort(entries.begin(), entries.end(), by_name);
        break;
    case SortKey::Type:
        std::stable_sort(entries.begin(), entries.end(), [&by_name](const Entry& a, const Entry& b) {
            if (a.type != b.type)
                return a.type < b.type;
            return by_name(a, b);
        });
        break;
    case SortKey::Folder:
        std::stable_sort(entries.begin(), entries.end(), [&by_name, &collator](const Entry& a, const Entry& b) {
            if (const int c = a.folder.compare(b.folder, collator))
                return c < 0;
            return by_name(a, b);
        });
        break;
    }
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        m_paths[row] = entries.at(row).path;
        m_row_of.insert(m_paths.at(row), row);
    }
}

void DocumentQueue::set_name(const QString& path, const QString& name, const QVector<title_finder::Choice>& offered)
{
    if (!m_row_of.contains(path))
        return;
    // Spaces alone count as empty, but a name that is kept is stored untrimmed.
    if (name.trimmed().isEmpty()) {
        drop_name(path);
        return;
    }
    m_names.insert(path, name);
    m_offered.insert(path, offered);
}

void DocumentQueue::drop_name(const QString& path)
{
    m_names.remove(path);
    m_offered.remove(path);
}
