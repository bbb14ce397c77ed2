/*
 * Passes each open on to the extractor its module supplies and returns that extractor's result
 * unchanged, so a Failed error from the document stays distinct from a module that could not be
 * loaded.
 */
#include "reader/pdf/pdf_module_extractor.h"

namespace pdf {

PdfModuleExtractor::PdfModuleExtractor(QString module_name)
    : m_module(std::move(module_name))
{
}

PdfModuleExtractor::PdfModuleExtractor(QString module_name, QStringList search_dirs)
    : m_module(std::move(module_name), std::move(search_dirs))
{
}

QStringList PdfModuleExtractor::default_search_dirs()
{
    return reader_module::default_search_dirs();
}

PdfResult<std::unique_ptr<PdfDocument>> PdfModuleExtractor::open(const QString& file_path)
{
    // Documents after the first skip the search and the loader's own lookup.
    const std::variant<PdfTextExtractor*, QString> extractor = m_module.get();
    // The variant holds either the extractor or an error message; returning here keeps the
    // std::get below from throwing.
    if (const auto* error = std::get_if<QString>(&extractor))
        return pdf_unavailable(*error);
    return std::get<PdfTextExtractor*>(extractor)->open(file_path);
}

} // namespace pdf
