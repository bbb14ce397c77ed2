#include "reader/pdf/pdf_module_extractor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace pdf {

PdfModuleExtractor::PdfModuleExtractor(QString module_name)
    : m_module_name(std::move(module_name))
{
}

PdfModuleExtractor::PdfModuleExtractor(QString module_name, QStringList search_dirs)
    : m_module_name(std::move(module_name))
    , m_search_dirs(std::move(search_dirs))
{
}

QStringList PdfModuleExtractor::default_search_dirs()
{
    QStringList dirs;
    // Without an application object there is no reliable executable directory.
    if (QCoreApplication::instance() == nullptr)
        return dirs;
    const QString app_dir = QCoreApplication::applicationDirPath();
    dirs << app_dir;
    const QString installed
        = QDir::cleanPath(app_dir + QLatin1Char('/') + QStringLiteral(CORVANEL_PDF_MODULE_RELATIVE_DIR));
    if (installed != app_dir)
        dirs << installed;
    return dirs;
}

PdfResult<std::unique_ptr<PdfDocument>> PdfModuleExtractor::open(const QString& file_path)
{
    const QString file_name = m_module_name + QStringLiteral(CORVANEL_PDF_MODULE_SUFFIX);
    const QStringList dirs = m_search_dirs ? *m_search_dirs : default_search_dirs();
    QString module_path;
    for (const QString& dir : dirs) {
        const QString candidate = QDir(dir).filePath(file_name);
        if (QFileInfo(candidate).isFile()) {
            module_path = candidate;
            break;
        }
    }
    if (module_path.isEmpty()) {
        return pdf_unavailable(
            QStringLiteral("找不到模块 %1（查找位置: %2）")
                .arg(file_name, dirs.isEmpty() ? QStringLiteral("无") : dirs.join(QStringLiteral(", "))));
    }

    // Qt keeps a loaded module loaded for the rest of the process; loading it again is only a
    // lookup. The module holds no state of its own.
    QPluginLoader loader(module_path);
    QObject* root = loader.instance();
    if (root == nullptr)
        return pdf_unavailable(loader.errorString());
    auto* extractor = qobject_cast<PdfTextExtractor*>(root);
    if (extractor == nullptr)
        return pdf_unavailable(QStringLiteral("模块 %1 不是PDF文本提取模块").arg(module_path));
    return extractor->open(file_path);
}

} // namespace pdf
