#include "reader/file_reader.h"

// Word documents: not read yet, every .docx and .doc comes back without a line.
std::optional<QString> FileReader::_read_docx_first_line(const QString& file_path)
{
    Q_UNUSED(file_path);
    return std::nullopt;
}

std::optional<QString> FileReader::_read_doc_first_line(const QString& file_path)
{
    Q_UNUSED(file_path);
    return std::nullopt;
}
