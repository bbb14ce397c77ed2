/*
 * Gets the cleaned first paragraph of a .doc by one of two routes: the built-in binary reader, or
 * an automation object that drives Word. Both pass the raw paragraph text through the same
 * cleaning, so a paragraph with nothing left after it yields no line and no failure report.
 * Failures are written to the diagnostics and also recorded as the reason there is no line. The
 * Word route hands over to a caller-supplied reader only when the application object cannot be
 * created, not when opening or reading the document fails.
 */
#include "reader/word/doc_first_line.h"

#include "base/diagnostics.h"
#include "base/unicode_text.h"
#include "reader/no_line_why.h"
#include "reader/word/doc_binary_reader.h"
#include "reader/word/word_automation.h"

#include <exception>

namespace word {
namespace {

void report(const QString& message)
{
    write_diagnostic_line(QStringLiteral("读取DOC文件失败: ") + message);
    NoLineWhy::tell(NoLineWhy::damaged(QStringLiteral("无法按 Word 97-2003 格式读取")));
}

std::optional<QString> line_of(const QString& paragraph_text)
{
    const QString cleaned = clean_paragraph_text(paragraph_text);
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

} // namespace

// Removing BEL or form feed can expose spaces that the first strip could not reach, hence the
// second: "Title \r\a" becomes "Title \a", then "Title ", then "Title". Marks inside the text go
// without a space in their place, so "a\fb" becomes "ab".
QString clean_paragraph_text(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(QChar(0x0D));
    cleaned.remove(QChar(0x0A));
    cleaned = unicode_text::strip(cleaned);
    cleaned.remove(QChar(0x07));
    cleaned.remove(QChar(0x0C));
    return unicode_text::strip(cleaned);
}

std::optional<QString> read_doc_first_line_built_in(const QString& file_path, CompoundOpener open)
{
    try {
        const DocFirstParagraph paragraph = read_doc_first_paragraph(file_path, MAX_DOC_PARAGRAPH_CHARS, open);
        switch (paragraph.status) {
        case DocFirstParagraph::Status::Paragraph:
            return line_of(paragraph.text);
        case DocFirstParagraph::Status::Empty:
            return std::nullopt;
        case DocFirstParagraph::Status::Failed:
            report(paragraph.error);
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        report(QString::fromLocal8Bit(error.what()));
    }
    return std::nullopt;
}

std::optional<QString>
read_doc_first_line(WordAutomation& automation, const QString& file_path, const DocReader& when_absent)
{
    std::unique_ptr<WordApplication> application;
    try {
        application = automation.create_object(QStringLiteral("Word.Application"));
        // A null result joins the path of a failed creation, so the fallback covers both.
        if (!application)
            throw AutomationError(QStringLiteral("Word.Application could not be created"));
    } catch (const AutomationError& error) {
        if (when_absent)
            return when_absent(file_path);
        report(error.message());
        return std::nullopt;
    } catch (const std::exception& error) {
        report(QString::fromLocal8Bit(error.what()));
        return std::nullopt;
    }

    std::unique_ptr<WordDocument> document;
    std::optional<QString> line;
    try {
        application->set_visible(false);
        application->set_display_alerts(0);
        document = application->documents_open(file_path, true, false);
        if (!document)
            throw AutomationError(QStringLiteral("Documents.Open gave no document for '%1'").arg(file_path));
        // Word counts paragraphs from 1, and an empty collection leaves the line unset without a
        // report.
        if (document->paragraphs_count() > 0)
            line = line_of(document->paragraph_range_text(1));
    } catch (const AutomationError& error) {
        // No return here: control must go on to the close and quit below.
        report(error.message());
    } catch (const std::exception& error) {
        report(QString::fromLocal8Bit(error.what()));
    }

    // Close only what was opened and quit what was started, on every way out; neither may
    // change the result.
    if (document) {
        // Close and quit have separate try blocks, so a failing close still lets quit run.
        try {
            document->close(false);
        } catch (...) {
        }
    }
    try {
        application->quit();
    } catch (...) {
    }
    return line;
}

} // namespace word
