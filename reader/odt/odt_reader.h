#pragma once

#include "reader/title_candidates.h"

#include <QByteArray>
#include <QString>

// OpenDocument text (.odt): the paragraphs and headings of the body (text:p, text:h) in document
// order, read from content.xml with QXmlStreamReader. Spaces (text:s), tabs and line breaks come
// out as the .docx reader gives their Word counterparts (U+0020, U+0009, U+000A); soft hyphens,
// which Word's reader does not show either, are dropped; tables, frames, notes, annotations and
// deleted text are left out. A heading of outline level 1 or a paragraph in the Title style is
// marked as the title.
namespace odt {

// content.xml and meta.xml are inflated no further than this.
inline constexpr qint64 MAX_CONTENT_BYTES = 8 * 1024 * 1024;
inline constexpr qint64 MAX_META_BYTES = 64 * 1024;

struct Paragraphs
{
    TitleCandidates candidates; // lines: the paragraphs as read, blank ones as empty texts
    QString error; // set when the package or its content cannot be read
};

// Up to `max_paragraphs` paragraphs, each cut to `max_chars` UTF-16 units, from content.xml's
// bytes (as far as they go: a part cut at its limit gives the paragraphs it holds).
Paragraphs parse_content(const QByteArray& content_xml, int max_paragraphs, int max_chars, bool cut);
// dc:title of meta.xml; empty when none.
QString parse_meta_title(const QByteArray& meta_xml);
// The same from the package at `path`; with `with_title`, meta.xml's title too.
Paragraphs read(const QString& path, int max_paragraphs, int max_chars, bool with_title);

} // namespace odt
