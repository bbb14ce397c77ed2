#include "reader/file_reader.h"

#include "base/diagnostics.h"
#include "base/unicode_text.h"
#include "reader/word/doc_first_line.h"
#include "reader/word/docx_paragraph_reader.h"

#include <exception>

std::optional<QString> FileReader::_read_docx_first_line(const QString& file_path)
{
    auto report = [](const QString& message) { write_diagnostic_line(QStringLiteral("读取DOCX文件失败: ") + message); };
    try {
        word::DocxParagraphReader reader;
        QString text;
        if (!reader.open(file_path)) {
            report(reader.error_string());
            return std::nullopt;
        }
        switch (reader.next_paragraph(text)) {
        case word::DocxParagraphReader::Next::Paragraph: {
            const QString line = unicode_text::strip(text);
            if (line.isEmpty())
                return std::nullopt;
            return line;
        }
        case word::DocxParagraphReader::Next::End:
            return std::nullopt;
        case word::DocxParagraphReader::Next::Failed:
            report(reader.error_string());
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        report(QString::fromLocal8Bit(error.what()));
    }
    return std::nullopt;
}

std::optional<QString> FileReader::_read_doc_first_line(const QString& file_path)
{
    try {
        return word::read_doc_first_line(file_path);
    } catch (const std::exception& error) {
        write_diagnostic_line(QStringLiteral("读取DOC文件失败: ") + QString::fromLocal8Bit(error.what()));
    }
    return std::nullopt;
}
