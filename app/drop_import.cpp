#include "app/drop_import.h"

#include "app/config.h"
#include "app/document_renamer_app.h"
#include "base/path_rules.h"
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
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (path.isEmpty()) {
            ++dropped.ignored;
            continue;
        }
        const bool supported
            = Config::SUPPORTED_FORMATS.contains(path_rules::extension(path_rules::file_name(path)).toLower());
        if (QFileInfo(path).isDir() || (supported && regular_file::is_regular(path)))
            dropped.accepted << path;
        else
            ++dropped.ignored;
    }
    return dropped;
}

DropImporter::DropImporter(DocumentRenamerApp* window)
    : QObject(window)
    , m_window(window)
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
    const auto* files_btn = m_window->findChild<QAbstractButton*>(QStringLiteral("select_files_btn"));
    return files_btn && files_btn->isEnabled();
}

bool DropImporter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (accepts_drops() && takes(*drag)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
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
    const int before = m_window->file_list().size();
    // Nothing to queue changes nothing, as with a cancelled chooser.
    if (!dropped.accepted.isEmpty())
        m_window->add_paths(dropped.accepted);
    const int added = m_window->file_list().size() - before;
    if (dropped.ignored > 0)
        m_window->statusBar()->showMessage(QStringLiteral("已忽略 %1 个不支持的文件").arg(dropped.ignored));
    else if (added > 0)
        m_window->statusBar()->showMessage(QStringLiteral("已添加 %1 个文件").arg(added));
}
