/*
 * Joins the fixed relative path to the program folder and keeps the result only if that directory
 * exists.
 */
#include "app/packaged_layout.h"

#include "app/install_layout.h"

#include <QDir>
#include <QFileInfo>

namespace packaged_layout {

QString resource_dir(const QString& base_dir)
{
    const QString dir = QDir::cleanPath(base_dir + QLatin1Char('/') + QLatin1String(CORVANEL_RESOURCE_RELATIVE_DIR));
    return QFileInfo(dir).isDir() ? dir : QString();
}

} // namespace packaged_layout
