#include "reader/word/doc_first_line.h"

namespace word {

// No Word to drive here.
std::optional<QString> read_doc_first_line(const QString& file_path)
{
    return read_doc_first_line_built_in(file_path);
}

} // namespace word
