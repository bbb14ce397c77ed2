#pragma once

#include <QFile>
#include <QString>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <string>

// The floor of the PDF benchmarks: what reading page 1 cannot do without, straight through
// poppler-cpp.
namespace poppler_floor {

// For poppler::set_debug_error_function: the floor says nothing, as the module says nothing.
inline void ignore_message(const std::string&, void*) { }

// Opens the file and takes page 1's text in reading order; false when it gives none.
inline bool page_text(const QString& path)
{
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document || document->is_locked() || document->pages() < 1)
        return false;
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page)
        return false;
    const poppler::ustring text = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout);
    return !QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), int(text.size())).isEmpty();
}

} // namespace poppler_floor
