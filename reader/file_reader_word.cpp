#include "reader/file_reader.h"

#include "base/diagnostics.h"
#include "base/unicode_text.h"
#include "reader/no_line_why.h"
#include "reader/word/doc_binary_reader.h"
#include "reader/word/doc_first_line.h"
#include "reader/word/docx_paragraph_reader.h"
#include "reader/word/docx_title_parts.h"
#include "reader/word/word_modules.h"

#include <exception>

std::optional<QString> FileReader::_read_docx_first_line(const QString& file_path)
{
    auto report = [](const QString& message) { write_diagnostic_line(QStringLiteral("读取DOCX文件失败: ") + message); };
    try {
        word::DocxParagraphReader reader;
        QString text;
        if (!reader.open(file_path)) {
            report(reader.error_string());
            NoLineWhy::tell(NoLineWhy::damaged(QStringLiteral("无法按 DOCX 格式打开")));
            return std::nullopt;
        }
        switch (reader.next_paragraph(text)) {
        case word::DocxParagraphReader::Next::Paragraph: {
            const QString line = unicode_text::strip(text);
            if (line.isEmpty()) {
                NoLineWhy::tell(NoLineWhy::BLANK_FIRST_LINE);
                return std::nullopt;
            }
            return line;
        }
        case word::DocxParagraphReader::Next::End:
            NoLineWhy::tell(NoLineWhy::NO_TEXT);
            return std::nullopt;
        case word::DocxParagraphReader::Next::Failed:
            report(reader.error_string());
            NoLineWhy::tell(NoLineWhy::damaged(QStringLiteral("正文无法解析")));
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

namespace {

// Styles and core properties are read for candidates only this far: enough for any real
// document's, never a hostile archive's gigabytes.
constexpr qint64 MAX_STYLES_BYTES = 512 * 1024;
constexpr qint64 MAX_CORE_BYTES = 64 * 1024;
// The body is read no further for candidates than this, whatever the paragraphs.
constexpr qint64 MAX_CANDIDATE_BODY_BYTES = 512 * 1024;

// A part the candidates can do without: a failure to read it is said, and it counts as absent.
QByteArray optional_part(word::DocxParagraphReader& reader, const char* name, qint64 max_bytes)
{
    bool cut = false;
    QString error;
    const std::optional<QByteArray> data = reader.read_part(name, max_bytes, cut, error);
    // Data missing without an error text is passed over in silence; only a real failure is
    // written.
    if (!data && !error.isEmpty())
        write_diagnostic_line(QStringLiteral("读取DOCX文件失败: ") + error);
    return data.value_or(QByteArray());
}

// The styles of `style_ids`, inflating the styles part only as far as they lie (twice as much
// each time, so that the scans add up to no more than twice the part).
word::DocxStyles styles_for(word::DocxParagraphReader& reader, const QStringList& style_ids)
{
    QString error;
    const std::unique_ptr<word::DocxPart> part = reader.open_part("word/styles.xml", error);
    if (!part) {
        if (!error.isEmpty())
            write_diagnostic_line(QStringLiteral("读取DOCX文件失败: ") + error);
        return word::DocxStyles();
    }
    QByteArray styles_xml;
    qint64 wanted = 32 * 1024;
    for (;;) {
        const qint64 start = styles_xml.size();
        styles_xml.resize(int(wanted));
        qint64 size = start;
        while (size < wanted) {
            const qint64 got = part->read(styles_xml.data() + size, wanted - size, error);
            if (got < 0) {
                write_diagnostic_line(QStringLiteral("读取DOCX文件失败: ") + error);
                styles_xml.truncate(int(size));
                return word::parse_styles(styles_xml, style_ids);
            }
            if (got == 0)
                break;
            size += got;
        }
        styles_xml.truncate(int(size));
        if (size < wanted || wanted >= MAX_STYLES_BYTES)
            return word::parse_styles(styles_xml, style_ids); // the whole part, or as much as is read of any
        if (std::optional<word::DocxStyles> styles = word::parse_styles_from_start(styles_xml, style_ids))
            return *styles;
        wanted = std::min(wanted * 2, MAX_STYLES_BYTES);
    }
}

} // namespace

TitleCandidates FileReader::_read_docx_title_candidates(const QString& file_path)
{
    auto report = [](const QString& message) { write_diagnostic_line(QStringLiteral("读取DOCX文件失败: ") + message); };
    TitleCandidates candidates;
    try {
        word::DocxParagraphReader reader(MAX_CANDIDATE_BODY_BYTES);
        if (!reader.open(file_path)) {
            report(reader.error_string());
            return candidates;
        }
        candidates.property_title
            = unicode_text::strip(word::parse_core_title(optional_part(reader, "docProps/core.xml", MAX_CORE_BYTES))
                                      .left(MAX_TITLE_LINE_CHARS));
        QString text;
        QVector<word::DocxParagraphReader::Form> forms;
        while (candidates.lines.size() < MAX_TITLE_LINES) {
            const word::DocxParagraphReader::Next next = reader.next_paragraph(text);
            if (next == word::DocxParagraphReader::Next::End)
                break;
            if (next == word::DocxParagraphReader::Next::Failed) {
                // The paragraphs before stand: the document is readable that far.
                if (candidates.lines.isEmpty())
                    report(reader.error_string());
                break;
            }
            forms.append(reader.paragraph_form());
            TextLine line;
            line.text = unicode_text::strip(unicode_text::strip(text).left(MAX_TITLE_LINE_CHARS));
            candidates.lines.append(line);
        }
        // Only the styles these paragraphs use are parsed.
        QStringList style_ids;
        for (const word::DocxParagraphReader::Form& form : forms) {
            if (!style_ids.contains(form.style_id))
                style_ids.append(form.style_id);
        }
        const word::DocxStyles styles = styles_for(reader, style_ids);
        for (int i = 0; i < forms.size(); ++i) {
            const word::DocxParagraphReader::Form& form = forms.at(i);
            const word::DocxStyles::Style style = styles.style(form.style_id);
            TextLine& line = candidates.lines[i];
            line.title_style = style.title || form.outline_level == 0;
            int size = form.size_half_points;
            if (size == 0)
                size = style.size_half_points != 0 ? style.size_half_points : styles.default_size_half_points;
            line.font_size = size / 2.0;
        }
    } catch (const std::exception& error) {
        report(QString::fromLocal8Bit(error.what()));
    }
    return candidates;
}

QVector<TextLine> FileReader::_read_doc_paragraph_lines(const QString& file_path)
{
    // Enough for the paragraphs above any title; a hostile document's megabytes are never read.
    constexpr int MAX_CANDIDATE_DOC_CHARS = 64 * 1024;
    const word::DocParagraphs read = word::read_doc_paragraphs(file_path, MAX_TITLE_LINES, MAX_CANDIDATE_DOC_CHARS);
    QVector<TextLine> lines;
    if (read.status != word::DocFirstParagraph::Status::Paragraph)
        return lines;
    bool any_text = false;
    for (const QString& paragraph : read.paragraphs) {
        const QString text = unicode_text::strip(word::clean_paragraph_text(paragraph).left(MAX_TITLE_LINE_CHARS));
        any_text = any_text || !text.isEmpty();
        lines.append(TextLine {text, 0, false});
    }
    if (!any_text)
        lines.clear();
    return lines;
}

TitleCandidates FileReader::_read_doc_title_candidates(const QString& file_path)
{
    // The paragraphs above a title (a 公文's marks and header, a blank first one) are what the
    // title mode passes over, so it reads several.
    TitleCandidates candidates;
    candidates.lines = _read_doc_paragraph_lines(file_path);
    if (!candidates.lines.isEmpty())
        return candidates;
    // Unreadable or without text here: as the first-line mode reads it (Word, on Windows), with
    // what it says.
    if (const std::optional<QString> line = _read_doc_first_line(file_path))
        candidates.lines.append(TextLine {line->left(MAX_TITLE_LINE_CHARS), 0, false});
    return candidates;
}
