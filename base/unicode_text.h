#pragma once

#include <QString>

// Unicode rules shared by the readers and the file-name cleaning.
namespace unicode_text {

// The 29 characters of category Zs or bidirectional class WS, B or S. Not U+200B, not U+FEFF.
bool is_whitespace(char32_t c);
// Removes whitespace from both ends and leaves the inside alone.
QString strip(const QString& text);
// Number of code points (a pair of surrogates counts once).
int code_point_count(const QString& text);
// The first max_code_points code points, never splitting a surrogate pair.
QString left_code_points(const QString& text, int max_code_points);

// Whether anything in the text would show on screen: a character other than whitespace,
// controls, format characters (zero-width spaces and joiners, direction marks), combining marks
// and the letters that are drawn blank (Hangul fillers, the blank Braille pattern).
bool has_visible_character(const QString& text);

} // namespace unicode_text
