#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class DocumentRenamerApp;
class QAbstractButton;

// What a drop of files and folders brings: the paths to queue and how many items were left out.
struct DroppedPaths
{
    QStringList accepted; // supported documents and folders, as their local paths, in drop order
    int ignored = 0; // files of another type, special files, anything that is not a local file
};

// Sorts dropped URLs: a document whose extension is supported is taken, a folder is taken whole
// (the window scans its top level as the folder chooser does), everything else is counted.
DroppedPaths sort_dropped(const QList<QUrl>& urls);

// Lets files and folders be dropped anywhere on the main window. A drop queues them as the
// choosers would, without duplicates, and the status bar counts what was ignored. Drops are taken
// exactly while the "选择文件" button is enabled, a run included. The drop is always a copy, so
// the program the files come from never deletes them as after a move.
class DropImporter : public QObject
{
    Q_OBJECT

public:
    // files_button is the window's "选择文件" button, which says when drops are taken.
    DropImporter(DocumentRenamerApp* window, const QAbstractButton* files_button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool accepts_drops() const;
    void import(const QList<QUrl>& urls);

    DocumentRenamerApp* m_window;
    const QAbstractButton* m_files_button;
};
