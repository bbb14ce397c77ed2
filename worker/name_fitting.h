#pragma once

#include <QString>

// Makes a cleaned first line into a file name that every file system accepts and that shows
// what it is: the last step before a name is tried in the output directory.
namespace name_fitting {

// How long one name in a directory may be, and in which unit its file system counts.
struct NameLimit
{
    enum class Unit { Utf8Bytes, Utf16Units };
    Unit unit = Unit::Utf8Bytes;
    int max_length = 255;
};

// The limit of the file system that holds `directory`: 255 UTF-16 units on Windows; elsewhere
// what the directory reports for its names, in UTF-8 bytes, or 255 when it reports nothing.
NameLimit name_limit_for(const QString& directory);

// The whole file name base + suffix + extension, fitted:
//  - whitespace controls become one space each, other controls and the bidirectional
//    embedding, override and isolate characters become "_";
//  - when the part before the first dot, trailing spaces ignored, is a Windows device name
//    (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT also with superscript digits, any case),
//    "_" follows that part;
//  - when the name exceeds the limit, the base is cut at a character boundary (at a code point
//    boundary only when a single character is too long), and whitespace left at the cut goes.
// The suffix ("" or "_N") and the extension are never cut. A name holding a NUL is returned
// unchanged: no path can carry one, so the file operation refuses it with its own message.
QString fit_file_name(const QString& base, const QString& suffix, const QString& extension, const NameLimit& limit);

// The text without the dots and whitespace it starts with: a name that starts with a dot is a
// hidden file on Linux and macOS, and its owner would not find it.
QString without_leading_dots(const QString& text);

// The length of `name` in the unit of `limit`.
int name_length(const QString& name, const NameLimit& limit);

} // namespace name_fitting
