/*
 * Keeps the queued paths in a list and, beside it, a hash from each path to its row, so that
 * looking up a path does not search the list. Each change has to update both, or a lookup would
 * lead to the wrong row. Names given by a person hang on the path, not the row, and go when their
 * document is removed or a run's step touches it. follow() and follow_back() carry a journal step
 * into the list in either direction.
 */
#include "app/document_queue.h"

#include "base/path_rules.h"
#include "reader/formats.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

bool DocumentQueue::is_queued_kind(const QString& path)
{
    return formats::kind_of_name(path).has_value();
}

QStringList DocumentQueue::documents_in(const QString& folder)
{
    QStringList found;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        // The name first: it costs no look at the disk.
        if (!formats::folder_scan_takes(name))
            continue;
        // The listing already tells a regular file apart; only links and unknown types are looked up.
        if (!entries.fileInfo().isFile())
            continue;
        found << path_rules::join(folder, name);
    }
    return found;
}

DocumentQueue::Added DocumentQueue::add(const QStringList& paths)
{
    Added outcome;
    m_row_of.reserve(m_paths.size() + paths.size());
    for (const QString& path : paths) {
        if (m_row_of.contains(path)) {
            outcome.duplicates << path;
            continue;
        }
        // The size before appending is the row the path is about to get. Since the hash grows
        // inside the loop, adding a, b, a to an empty queue lists a and b and reports the second a
        // as a duplicate.
        m_row_of.insert(path, m_paths.size());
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
    // Rebuilt from nothing, because the rows behind a removed one shift: without row 1 of a, b, c,
    // the entry c moves from row 2 to row 1.
    m_row_of.clear();
    for (int row = 0; row < m_paths.size(); ++row) {
        if (gone.contains(row)) {
            drop_name(m_paths.at(row));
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
    // Copied out first, since removing the entry makes the iterator invalid.
    const int row = entry.value();
    m_paths[row] = to;
    m_row_of.remove(from);
    m_row_of.insert(to, row);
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
