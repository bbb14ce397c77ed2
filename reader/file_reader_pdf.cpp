#include "reader/file_reader.h"

// PDF first line: not read yet, every PDF comes back without a line.
std::optional<QString> FileReader::_read_pdf_first_line(const QString& file_path)
{
    Q_UNUSED(file_path);
    return std::nullopt;
}

std::optional<QString> FileReader::_fix_pdf_encoding(const QString& text)
{
    Q_UNUSED(text);
    return std::nullopt;
}

bool FileReader::_is_valid_text(const QString& text)
{
    return !text.isEmpty();
}
