#pragma once

#include "worker/undo_journal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The documents queued for the next run: their paths in order, each listed once. Every way in
// (the file chooser, a folder, a drop, the command line) adds through add(), and the list follows
// its documents as a run renames or moves them and as undo takes the names back. The window's
// rows only show it.
class DocumentQueue
{
public:
    struct Added
    {
        QStringList added; // in the order given
        QStringList duplicates; // listed already, or given more than once
    };

    // Whether a document of this name is of a kind a folder or a drop contributes to the queue.
    static bool is_queued_kind(const QString& path);
    // The regular files of a queued kind at the top level of a folder, in the directory's own
    // order; nothing for a folder that cannot be listed.
    static QStringList documents_in(const QString& folder);

    const QStringList& paths() const { return m_paths; }
    int size() const { return m_paths.size(); }
    bool isEmpty() const { return m_paths.isEmpty(); }
    bool contains(const QString& path) const { return m_row_of.contains(path); }

    // Appends the paths not listed yet, in the order given. Paths are compared exactly, as written.
    Added add(const QStringList& paths);
    // Takes the entries at these rows out, the others keeping their order; other rows are passed over.
    void remove_rows(const QList<int>& rows);
    void clear();

    // A renamed or moved document's entry takes its new path; a copy leaves the original where it
    // was. The entry stays as it is when the new path is listed already, so no path is listed twice.
    void follow(const JournalStep& step);
    // The same backwards, once undo has put the document back where the step found it.
    void follow_back(const JournalStep& step);

private:
    void move_entry(const QString& from, const QString& to);

    QStringList m_paths;
    QHash<QString, int> m_row_of; // every listed path and its row
};
