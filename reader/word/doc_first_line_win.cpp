#include "reader/word/doc_first_line.h"

#include "reader/word/word_automation_win.h"

namespace word {

// Word reads what it can open best; where it is absent the built-in reader still gives a line.
std::optional<QString> read_doc_first_line(const QString& file_path)
{
    const std::unique_ptr<WordAutomation> automation = com_word_automation(create_com_object);
    return read_doc_first_line(
        *automation, file_path, [](const QString& path) { return read_doc_first_line_built_in(path); });
}

} // namespace word
