/*
 * Picks a list of candidate paths according to whether a resource folder exists, then tries them
 * in order and stops at the first that exists and yields an image. A missing candidate is passed
 * over silently, while an unreadable one is logged with its reason. The order of each list is
 * therefore its priority.
 */
#include "app/icon_search.h"

#include "app/on_demand_icon_engine.h"
#include "app/packaged_layout.h"

#include "base/diagnostics.h"
#include "base/path_rules.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QWidget>

namespace icon_search {

namespace {

const QString TAG = QStringLiteral("[图标] ");

// Adds one part at a time, so {"assets", "icons", "app_icon.ico"} becomes two nested folders and a
// file under dir.
QString join(const QString& dir, std::initializer_list<const char*> parts)
{
    QString path = dir;
    for (const char* part : parts)
        path = path_rules::join(path, QLatin1String(part));
    return path;
}

// Why a file yields no image, in the image reader's own words; empty when it holds one. QIcon
// itself accepts any file and only shows nothing later.
QString unreadable_reason(const QString& path)
{
    QImageReader reader(path);
    // Decodes the reader's first image only, so a file with several sizes passes if that one is
    // readable.
    if (reader.read().isNull())
        return reader.errorString();
    return {};
}

} // namespace

QStringList packaged_candidates(const QString& resource_dir)
{
    return {
        join(resource_dir, {"assets", "icons", "app_icon.ico"}),
        join(resource_dir, {"app_icon.ico"}),
    };
}

QStringList unpackaged_candidates(const QString& base_dir)
{
    // The last two are not joined to base_dir, so they depend on the folder the program was
    // started from.
    return {
        join(base_dir, {"assets", "icons", "app_icon.ico"}),
        join(base_dir, {"app_icon.ico"}),
        QStringLiteral("assets/icons/app_icon.ico"),
        QStringLiteral("app_icon.ico"),
    };
}

QString apply_app_icon(QWidget& window, const QString& base_dir)
{
    QStringList candidates;
    // An empty text is the sign of an unpackaged run; the two lists are never mixed.
    if (const QString resource_dir = packaged_layout::resource_dir(base_dir); !resource_dir.isEmpty()) {
        candidates = packaged_candidates(resource_dir);
        write_diagnostic_line(TAG + QStringLiteral("检测到打包环境，临时目录: ") + resource_dir);
    } else {
        candidates = unpackaged_candidates(base_dir);
        write_diagnostic_line(TAG + QStringLiteral("开发环境，基础目录: ") + base_dir);
    }

    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        if (const QString reason = unreadable_reason(path); !reason.isEmpty()) {
            write_diagnostic_line(TAG + QStringLiteral("加载图标失败 (%1): %2").arg(path, reason));
            continue;
        }
        // Each size is decoded when the window system first asks for it.
        const QIcon icon(new OnDemandIconEngine(path));
        // The icon owns the engine made for it, and both calls share that engine, so a size
        // decoded for one serves the other.
        window.setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
        write_diagnostic_line(TAG + QStringLiteral("已加载图标: ") + path);
        return path;
    }
    write_diagnostic_line(TAG + QStringLiteral("未找到图标文件，使用系统默认图标"));
    return {};
}

} // namespace icon_search
