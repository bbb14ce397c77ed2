#pragma once

#include <QString>

#include <optional>

namespace word {

class WordAutomation;

// The first line of a .doc: drives one application object of its own through `automation`,
// cleans the first paragraph's text and always closes the document and quits the application
// it obtained. Writes "读取DOC文件失败: {message}" on failure; never throws.
std::optional<QString> read_doc_first_line(WordAutomation& automation, const QString& file_path);

// Removes CR and LF, strips, removes BEL and form feed, strips again.
QString clean_paragraph_text(const QString& text);

} // namespace word
