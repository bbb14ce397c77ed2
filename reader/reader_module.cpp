/*
 * Resolves a module name to a file in an ordered directory list and has Qt load it, giving back
 * either the root object or an error text.
 */
#include "reader/reader_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace reader_module {

QStringList default_search_dirs()
{
    QStringList dirs;
    // Without an application object there is no reliable executable directory.
    if (QCoreApplication::instance() == nullptr)
        return dirs;
    const QString app_dir = QCoreApplication::applicationDirPath();
    dirs << app_dir;
    const QString installed
        = QDir::cleanPath(app_dir + QLatin1Char('/') + QStringLiteral(CORVANEL_MODULE_RELATIVE_DIR));
    // cleanPath folds "." and "..", so a relative directory of "." gives app_dir again and is not
    // listed twice.
    if (installed != app_dir)
        dirs << installed;
    return dirs;
}

std::variant<QObject*, QString> load(const QString& name, const QStringList& dirs, QString& module_path)
{
    const QString file_name = name + QStringLiteral(CORVANEL_MODULE_SUFFIX);
    module_path.clear();
    for (const QString& dir : dirs) {
        const QString candidate = QDir(dir).filePath(file_name);
        // The first existing file wins; if it then fails to load, later directories are not tried.
        if (QFileInfo(candidate).isFile()) {
            module_path = candidate;
            break;
        }
    }
    if (module_path.isEmpty()) {
        return QStringLiteral("找不到模块 %1（查找位置: %2）")
            .arg(file_name, dirs.isEmpty() ? QStringLiteral("无") : dirs.join(QStringLiteral(", ")));
    }
    // Destroying this local loader does not unload the library, so the returned root stays valid.
    QPluginLoader loader(module_path);
    QObject* root = loader.instance();
    if (root == nullptr)
        return loader.errorString();
    return root;
}

} // namespace reader_module
