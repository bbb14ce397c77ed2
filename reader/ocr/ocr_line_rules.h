#pragma once

#include <QString>

// What makes a recognised line a first line: plain text rules, shared by the recognition module
// and the tests. QtCore only.
namespace ocr {

// Below this mean confidence (0-100) a line is more likely noise, a stamp or a logo than text.
constexpr int MIN_LINE_CONFIDENCE = 60;

// The recogniser's line made presentable: no spaces between two CJK characters nor after full-width
// punctuation (the Chinese model spaces them out; a person writes them together), ASCII colons,
// commas, semicolons, exclamation and question marks after an ideograph made full width, cut at the
// first run of three or more spaces (a gap between columns), stripped.
QString tidy_line(const QString& recognised);

// A line worth naming a document after: confident enough, at least two letters, digits or CJK
// characters, and more of them than anything else but spaces.
bool is_acceptable_line(const QString& line, int confidence);

} // namespace ocr
