#pragma once

#include "reader/word/compound_storage.h"

#include <QString>

#include <functional>
#include <optional>

// The first line of a .doc, in the cleaned form of its first paragraph. Each reader writes
// "读取DOC文件失败: {message}" on failure and never throws.
namespace word {

class WordAutomation;

// As this platform reads it: through Microsoft Word on Windows, with the built-in reader where
// Word cannot be started; with the built-in reader on every other system.
std::optional<QString> read_doc_first_line(const QString& file_path);

// With the built-in Word 97-2003 reader (doc_binary_reader.h), compound files opened by `open`.
std::optional<QString> read_doc_first_line_built_in(const QString& file_path,
                                                    CompoundOpener open = open_compound_storage);

using DocReader = std::function<std::optional<QString>(const QString& file_path)>;

// Through `automation`: drives one application object of its own and always closes the document
// and quits the application it obtained. Where no application object can be created (Word absent
// or not starting), `when_absent`, if given, reads the document instead, and nothing is written.
std::optional<QString>
read_doc_first_line(WordAutomation& automation, const QString& file_path, const DocReader& when_absent = {});

// Removes CR and LF, strips, removes BEL and form feed, strips again.
QString clean_paragraph_text(const QString& text);

} // namespace word
