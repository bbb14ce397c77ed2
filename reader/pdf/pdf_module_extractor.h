#pragma once

#include "reader/pdf/pdf_text_extractor.h"
#include "reader/reader_module.h"

#include <QStringList>

// An extractor that lives in a module (a shared library) loaded by name when a file is opened.
// A module that is missing, or that the system or Qt refuses to load, makes every open report
// PdfError::Kind::Unavailable: the program runs without that library installed.
namespace pdf {

class PdfModuleExtractor : public PdfTextExtractor
{
public:
    // module_name is the file name without directory and suffix, e.g. "corvanel_pdf_poppler".
    explicit PdfModuleExtractor(QString module_name);
    PdfModuleExtractor(QString module_name, QStringList search_dirs);

    PdfResult<std::unique_ptr<PdfDocument>> open(const QString& file_path) override;

    // Beside the executable (the build tree and a Windows installation), then the module
    // directory of an installed Unix layout, relative to the executable.
    static QStringList default_search_dirs();

private:
    reader_module::Cached<PdfTextExtractor> m_module; // default_search_dirs() when given none
};

} // namespace pdf
