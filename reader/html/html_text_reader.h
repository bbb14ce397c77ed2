#pragma once

#include "reader/title_candidates.h"

#include <QByteArray>
#include <QString>

// An HTML page's text as a browser lays it out, line by line: each block (p, div, h1-h6, li,
// table cell and row, br, ...) starts a line, white space collapses, character references are
// decoded; the head, scripts, styles and comments show nothing. Blank lines are not shown and so
// are left out. The encoding: a byte-order mark, else the charset a <meta> declares, else UTF-8
// where the bytes are valid UTF-8, else GBK (web systems of Chinese offices write GBK pages).
namespace html {

// No more of a page than this is read.
inline constexpr qint64 MAX_PAGE_BYTES = 4 * 1024 * 1024;

// Up to `max_lines` non-blank lines, each cut to `max_chars` UTF-16 units; <title> as the
// property title, and h1 lines marked as titles. A MIME archive (.mht, as Word saves a "single
// file web page", which web systems also send as .doc) is read by its first HTML part.
TitleCandidates parse(const QByteArray& bytes, int max_lines, int max_chars, bool cut);

// Whether the bytes start a MIME message (a web archive).
bool is_mime_archive(const QByteArray& head);

} // namespace html
