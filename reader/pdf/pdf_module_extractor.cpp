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

PdfResult<PdfTextExtractor*> PdfModuleExtractor::loaded_extractor()
{
    if (PdfTextExtractor* extractor = m_extractor.load(std::memory_order_acquire))
        return extractor;
    const QMutexLocker lock(&m_loading);
    if (PdfTextExtractor* extractor = m_extractor.load(std::memory_order_relaxed))
        return extractor;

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

    // Qt keeps a loaded module, and its root object, for the rest of the process, so the pointer
    // stays good: documents after the first skip the search and the loader's own lookup.
    QPluginLoader loader(module_path);
    QObject* root = loader.instance();
    if (root == nullptr)
        return pdf_unavailable(loader.errorString());
    auto* extractor = qobject_cast<PdfTextExtractor*>(root);
    if (extractor == nullptr)
        return pdf_unavailable(QStringLiteral("模块 %1 不是PDF文本提取模块").arg(module_path));
    m_extractor.store(extractor, std::memory_order_release);
    return extractor;
}

PdfResult<std::unique_ptr<PdfDocument>> PdfModuleExtractor::open(const QString& file_path)
{
    const PdfResult<PdfTextExtractor*> extractor = loaded_extractor();
    if (const auto* error = std::get_if<PdfError>(&extractor))
        return *error;
    return std::get<PdfTextExtractor*>(extractor)->open(file_path);
}

} // namespace pdf
