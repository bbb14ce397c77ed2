/*
 * Watches the main window's events and turns dropped URLs into calls of its add_paths. While a
 * drag is over the window, the filter only answers whether a drop would be taken; the drop itself
 * tests this again, sorts the URLs and queues the accepted paths. The state of the files button is
 * read at each event, so no separate flag has to be kept in step with it.
 */
#include "app/drop_import.h"

#include "app/document_queue.h"
#include "app/document_renamer_app.h"
#include "base/regular_file.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStatusBar>

DroppedPaths sort_dropped(const QList<QUrl>& urls)
{
    DroppedPaths dropped;
    for (const QUrl& url : urls) {
        // A web address, for instance, gives an empty path here and is counted as ignored.
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (path.isEmpty()) {
            ++dropped.ignored;
            continue;
        }
        // The folder test comes first, so a folder needs no supported extension; a file needs both
        // a queued kind and to be a regular file.
        if (QFileInfo(path).isDir() || (DocumentQueue::is_queued_kind(path) && regular_file::is_regular(path)))
            dropped.accepted << path;
        else
            ++dropped.ignored;
    }
    return dropped;
}

// The window is the parent and so deletes this object. The button is only borrowed and must exist
// whenever a drag event arrives.
DropImporter::DropImporter(DocumentRenamerApp* window, const QAbstractButton* files_button)
    : QObject(window)
    , m_window(window)
    , m_files_button(files_button)
{
    // Children that take no drops themselves (the list among them) pass them up to the window.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

namespace {

// Only what can be copied: a source that offers nothing but a move would delete its files.
bool takes(const QDropEvent& event)
{
    return event.mimeData()->hasUrls() && (event.possibleActions() & Qt::CopyAction);
}

} // namespace

bool DropImporter::accepts_drops() const
{
    return m_files_button->isEnabled();
}

// Returning true ends the event here, refused drags included; false lets the window handle it as
// usual.
bool DropImporter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (accepts_drops() && takes(*drag)) {
            // accept() keeps the action set here, whereas acceptProposedAction() would go back to
            // the proposed one, which may be a move.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Tested again because the button may have been disabled since the drag entered.
        if (!accepts_drops() || !takes(*drop)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        import(drop->mimeData()->urls());
        return true;
    }
    default:
        return false;
    }
}

void DropImporter::import(const QList<QUrl>& urls)
{
    const DroppedPaths dropped = sort_dropped(urls);
    // Nothing to queue changes nothing, as with a cancelled chooser.
    const int added = dropped.accepted.isEmpty() ? 0 : m_window->add_paths(dropped.accepted).added.size();
    // Ignored items take the message: 3 added and 2 ignored reports only the 2. If nothing was
    // ignored and nothing new was added, the status bar stays as it is.
    if (dropped.ignored > 0)
        m_window->statusBar()->showMessage(QStringLiteral("已忽略 %1 个不支持的文件").arg(dropped.ignored));
    else if (added > 0)
        m_window->statusBar()->showMessage(QStringLiteral("已添加 %1 个文件").arg(added));
}
