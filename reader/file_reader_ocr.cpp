/*
 * Adds text recognition as a last resort for documents whose own text gives no usable line. Both
 * reading functions try the ordinary readers first and share one gated recognition step, which
 * turns the session's errors into diagnostic lines and an empty result. The session belongs to the
 * caller, and its record of having reported unavailability carries over from one document to the
 * next.
 */
#include "reader/file_reader.h"

#include "base/diagnostics.h"
#include "base/unicode_text.h"
#include "reader/formats.h"
#include "reader/ocr/ocr_session.h"

#include <QFileInfo>

namespace {

std::optional<QString> recognise(const QString& file_path, ocr::OcrSession& session)
{
    // Read before the call below, which may itself set the flag; read afterwards, the first report
    // could be suppressed too.
    const bool told_unavailable = session.reported_unavailable();
    const ocr::OcrResult<std::optional<QString>> result = session.recognise_first_line(file_path);
    if (const auto* error = std::get_if<ocr::OcrError>(&result)) {
        switch (error->kind) {
        case ocr::OcrError::Kind::Unavailable:
            // Once per batch: it is the same for every document.
            if (!told_unavailable)
                write_diagnostic_line(QStringLiteral("OCR不可用: %1").arg(error->message));
            break;
        case ocr::OcrError::Kind::TimedOut:
            write_diagnostic_line(QStringLiteral("OCR识别超时: %1").arg(error->message));
            break;
        case ocr::OcrError::Kind::Failed:
            write_diagnostic_line(QStringLiteral("OCR识别失败: %1").arg(error->message));
            break;
        }
        return std::nullopt;
    }
    const std::optional<QString>& recognised = std::get<std::optional<QString>>(result);
    if (!recognised)
        return std::nullopt;
    // Stripped before the tests, so a result of nothing but whitespace counts as no line.
    const QString line = unicode_text::strip(*recognised);
    if (line.isEmpty() || !FileReader::_is_valid_text(line))
        return std::nullopt;
    write_diagnostic_line(QStringLiteral("使用OCR识别: %1").arg(line));
    return line;
}

} // namespace

std::optional<FirstLine> FileReader::read_first_line_with_ocr(const QString& file_path, ocr::OcrSession& ocr)
{
    if (std::optional<QString> line = read_first_line(file_path))
        return FirstLine {*line, false};
    // Only now is recognition needed, so a document with a text layer costs nothing more.
    return _recognise_pdf_first_line(file_path, ocr);
}

std::optional<FirstLine> FileReader::_recognise_pdf_first_line(const QString& file_path, ocr::OcrSession& ocr)
{
    // The callers do not check the format, so this gate keeps other kinds, missing files and
    // folders away from the session.
    const std::optional<formats::Kind> kind = formats::kind_of_name(file_path);
    if (!kind || !formats::takes_ocr(*kind) || !QFileInfo(file_path).isFile())
        return std::nullopt;
    try {
        if (std::optional<QString> line = recognise(file_path, ocr))
            return FirstLine {*line, true};
    } catch (...) {
        // Only memory exhaustion can get here; the file then simply has no line.
    }
    return std::nullopt;
}

TitleCandidates FileReader::read_title_candidates(const QString& path, ocr::OcrSession& ocr)
{
    TitleCandidates candidates = read_title_candidates(path);
    // Looks for text, not for a non-empty list: the DOCX reader keeps blank paragraphs as empty
    // lines.
    for (const TextLine& line : candidates.lines) {
        if (!line.text.isEmpty())
            return candidates;
    }
    // A scan: its one recognised line, beside whatever title its properties give.
    if (const std::optional<FirstLine> recognised = _recognise_pdf_first_line(path, ocr)) {
        // Replaces the list, blank lines included; size 0 because recognition gives none.
        candidates.lines = {TextLine {recognised->text.left(MAX_TITLE_LINE_CHARS), 0, false}};
        candidates.recognised_by_ocr = true;
    }
    return candidates;
}
