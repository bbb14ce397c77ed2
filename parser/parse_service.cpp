/*
 * Answers one request by reading the document and sending its replies through the caller's `send`.
 * While the reader runs, a diagnostic sink forwards each message as its own reply; the sink is
 * then removed and one closing reply carries the result. Both functions follow this order, with or
 * without an OCR session.
 */
#include "parser/parse_service.h"

#include "base/diagnostics.h"
#include "parser/parse_protocol.h"
#include "reader/file_reader.h"
#include "reader/no_line_why.h"

#include <algorithm>

namespace parse_service {

void answer(const QString& path, const std::function<void(const QByteArray&)>& send, ocr::OcrSession* ocr)
{
    // The sink holds `send` by reference, so it must be removed before this function returns.
    const int sink
        = add_diagnostic_sink([&send](const QString& text) { send(parse_protocol::diagnostic_reply(text)); });
    std::optional<FirstLine> line;
    QString why;
    {
        // Created before the read and asked before its scope ends, so the reason belongs to this
        // document.
        const NoLineWhy told;
        if (ocr)
            line = FileReader::read_first_line_with_ocr(path, *ocr);
        else if (std::optional<QString> text = FileReader::read_first_line(path))
            line = FirstLine {*text, false};
        why = told.text();
    }
    remove_diagnostic_sink(sink);
    send(parse_protocol::line_reply(
        line ? std::optional<QString>(line->text) : std::nullopt, line && line->recognised_by_ocr, why));
}

void answer_title(const QString& path, const std::function<void(const QByteArray&)>& send, ocr::OcrSession* ocr)
{
    const int sink
        = add_diagnostic_sink([&send](const QString& text) { send(parse_protocol::diagnostic_reply(text)); });
    TitleCandidates candidates;
    QString why;
    {
        const NoLineWhy told;
        candidates = ocr ? FileReader::read_title_candidates(path, *ocr) : FileReader::read_title_candidates(path);
        why = told.text();
    }
    remove_diagnostic_sink(sink);
    // Lines with empty text don't count, so a list of only those still carries the reason.
    const bool any_text = std::any_of(
        candidates.lines.cbegin(), candidates.lines.cend(), [](const TextLine& line) { return !line.text.isEmpty(); });
    send(parse_protocol::candidates_reply(candidates, any_text ? QString() : why));
}

} // namespace parse_service
