#include "reader/file_reader.h"

#include "base/diagnostics.h"
#include "base/unicode_text.h"
#include "reader/formats.h"
#include "reader/no_line_why.h"
#include "reader/ocr/ocr_session.h"

#include <QFileInfo>

namespace {

// Recognition's one line of diagnostics; "unavailable" only where the session had not said it.
void report(const ocr::OcrError& error, bool told_unavailable)
{
    switch (error.kind) {
    case ocr::OcrError::Kind::Unavailable:
        // Once per batch: it is the same for every document.
        if (!told_unavailable)
            write_diagnostic_line(QStringLiteral("OCR不可用: %1").arg(error.message));
        break;
    case ocr::OcrError::Kind::TimedOut:
        write_diagnostic_line(QStringLiteral("OCR识别超时: %1").arg(error.message));
        break;
    case ocr::OcrError::Kind::Failed:
        write_diagnostic_line(QStringLiteral("OCR识别失败: %1").arg(error.message));
        break;
    }
}

std::optional<QString> recognise(const QString& file_path, ocr::OcrSession& session)
{
    const bool told_unavailable = session.reported_unavailable();
    const ocr::OcrResult<std::optional<QString>> result = session.recognise_first_line(file_path);
    if (const auto* error = std::get_if<ocr::OcrError>(&result)) {
        report(*error, told_unavailable);
        return std::nullopt;
    }
    const std::optional<QString>& recognised = std::get<std::optional<QString>>(result);
    if (!recognised)
        return std::nullopt;
    const QString line = unicode_text::strip(*recognised);
    if (line.isEmpty() || !FileReader::_is_valid_text(line))
        return std::nullopt;
    write_diagnostic_line(QStringLiteral("使用OCR识别: %1").arg(line));
    return line;
}

// Enough lines for a title under a letterhead, a document number and a date.
constexpr int RECOGNISED_TITLE_LINES = 8;

// The title mode's reading of a scan: the first lines of the top of its page, with their heights
// as sizes, so that a letterhead or a number above the title is passed over as in a text PDF.
QVector<TextLine> recognise_title_lines(const QString& file_path, ocr::OcrSession& session)
{
    const bool told_unavailable = session.reported_unavailable();
    const ocr::OcrResult<QVector<ocr::RecognisedLine>> result
        = session.recognise_lines(file_path, RECOGNISED_TITLE_LINES);
    if (const auto* error = std::get_if<ocr::OcrError>(&result)) {
        report(*error, told_unavailable);
        return {};
    }
    QVector<TextLine> lines;
    for (const ocr::RecognisedLine& recognised : std::get<QVector<ocr::RecognisedLine>>(result)) {
        const QString line = unicode_text::strip(recognised.text);
        if (line.isEmpty() || !FileReader::_is_valid_text(line))
            continue;
        lines.append(TextLine {line.left(FileReader::MAX_TITLE_LINE_CHARS), recognised.points, false});
    }
    if (!lines.isEmpty())
        write_diagnostic_line(QStringLiteral("使用OCR识别: %1").arg(lines.first().text));
    return lines;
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
    // What the content is, not the name: a PDF saved as .doc is a scan all the same.
    if (!formats::kind_of_name(file_path) || !QFileInfo(file_path).isFile())
        return std::nullopt;
    const std::optional<formats::Kind> kind = formats::kind_of_document(file_path);
    if (!kind || !formats::takes_ocr(*kind))
        return std::nullopt;
    try {
        if (std::optional<QString> line = recognise(file_path, ocr))
            return FirstLine {*line, true};
    } catch (...) {
        // Only memory exhaustion can get here; the file then simply has no line.
    }
    NoLineWhy::replace(NoLineWhy::SCAN, NoLineWhy::SCAN_NOT_RECOGNISED);
    return std::nullopt;
}

TitleCandidates FileReader::read_title_candidates(const QString& path, ocr::OcrSession& ocr)
{
    TitleCandidates candidates = read_title_candidates(path);
    for (const TextLine& line : candidates.lines) {
        if (!line.text.isEmpty())
            return candidates;
    }
    // A scan: the lines recognised at the top of its page, beside whatever title its properties give.
    if (!formats::kind_of_name(path) || !QFileInfo(path).isFile())
        return candidates;
    const std::optional<formats::Kind> kind = formats::kind_of_document(path);
    if (!kind || !formats::takes_ocr(*kind))
        return candidates;
    QVector<TextLine> recognised;
    try {
        recognised = recognise_title_lines(path, ocr);
    } catch (...) {
        // Only memory exhaustion can get here; the scan then simply has no line.
    }
    if (recognised.isEmpty()) {
        NoLineWhy::replace(NoLineWhy::SCAN, NoLineWhy::SCAN_NOT_RECOGNISED);
        return candidates;
    }
    candidates.lines = std::move(recognised);
    candidates.recognised_by_ocr = true;
    return candidates;
}
