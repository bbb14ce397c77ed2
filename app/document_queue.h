#pragma once

#include "reader/title_finder.h"
#include "worker/undo_journal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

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

    // The orders the list can be put in. Queue order is the order the documents were added in.
    enum class SortKey { QueueOrder, Name, Type, Folder };

    // Whether a document of this name is of a kind a folder or a drop contributes to the queue.
    static bool is_queued_kind(const QString& path);
    // The regular files of a queued kind at the top level of a folder, in the directory's own
    // order; nothing for a folder that cannot be listed. With `subfolders`, those of the folders
    // below it too, each folder's own files before those of its sub-folders; links to folders are
    // not followed, so a link back up cannot make the scan go round.
    static QStringList documents_in(const QString& folder, bool subfolders = false);

    const QStringList& paths() const { return m_paths; }
    int size() const { return m_paths.size(); }
    bool isEmpty() const { return m_paths.isEmpty(); }
    bool contains(const QString& path) const { return m_row_of.contains(path); }

    // Appends the paths not listed yet, in the order given. Paths are compared exactly, as written;
    // on Windows, where one file has many spellings (letter case, short names, either separator,
    // "\\?\"), by the file they name.
    Added add(const QStringList& paths);
    // Takes the entries at these rows out, the others keeping their order; other rows are passed over.
    void remove_rows(const QList<int>& rows);
    void clear();

    // Puts the entries in this order, as Explorer sorts: names compared as people read them
    // ("2" before "10", letter case aside), then by their folder. The same entries stay listed;
    // queue order gives back the order they were added in.
    void sort(SortKey key);

    // A renamed or moved document's entry takes its new path; a copy leaves the original where it
    // was. The entry stays as it is when the new path is listed already, so no path is listed twice.
    void follow(const JournalStep& step);
    // The same backwards, once undo has put the document back where the step found it.
    void follow_back(const JournalStep& step);

    // The name a person gave a listed document for the next run, in place of its line, and the
    // titles it offered then, offered again when it is edited. An empty name gives the document
    // back to its line. A name lasts until its document leaves the list or a run changes it.
    void set_name(const QString& path, const QString& name, const QVector<title_finder::Choice>& offered);
    const QHash<QString, QString>& names() const { return m_names; }
    QString name_of(const QString& path) const { return m_names.value(path); }
    QVector<title_finder::Choice> offered_titles_of(const QString& path) const { return m_offered.value(path); }

private:
    void move_entry(const QString& from, const QString& to);
    void drop_name(const QString& path);

    QStringList m_paths;
    QHash<QString, int> m_row_of; // every listed path and its row
    QHash<QString, quint64> m_added_as; // every listed path and when it was added, for queue order
    quint64 m_next_added = 0;
#ifdef Q_OS_WIN
    // What tells the listed files apart (file_key()): per key the listed path, per path its key.
    QHash<QString, QString> m_listed_as;
    QHash<QString, QString> m_key_of;
#endif
    QHash<QString, QString> m_names; // per listed path, the name a person gave it
    QHash<QString, QVector<title_finder::Choice>> m_offered;
};
