#pragma once

#include "reader/title_candidates.h"

#include <QByteArray>
#include <QString>

#include <functional>

// RTF, streamed: the paragraphs of the body in order, up to \par (or \sect), without reading
// further than the paragraphs asked for. Destinations that are not body text are skipped (the font,
// colour and style tables, \info, every \* destination, pictures, objects, headers and footers,
// footnotes, field instructions, list numbers); \'hh is decoded in the code page of the current
// font's \fcharset (or \cpg), else of \ansicpg; \uN is taken with its \ucN fallback skipped. Table
// paragraphs are left out, as the .docx reader leaves them out. \line gives U+000A and \tab
// U+0009, as Word's line breaks and tabs in .docx; hidden text (\v) is left out.
namespace rtf {

// Far enough for the first paragraphs behind large embedded pictures; no further.
inline constexpr qint64 MAX_SCANNED_BYTES = 64 * 1024 * 1024;

struct Paragraphs
{
    TitleCandidates candidates; // lines in order, blank ones as empty texts; property_title from \info\title
    bool not_rtf = false; // the bytes do not start with "{\rtf"
};

// Reads more bytes: up to `size` into `data`, 0 at the end, -1 on failure.
using Source = std::function<qint64(char* data, qint64 size)>;

// Up to `max_paragraphs` paragraphs (each cut to `max_chars` UTF-16 units). A document that ends
// before its paragraph's \par gives the paragraph as far as it goes.
Paragraphs parse(const Source& source, int max_paragraphs, int max_chars);
Paragraphs parse(const QByteArray& bytes, int max_paragraphs, int max_chars);

} // namespace rtf
