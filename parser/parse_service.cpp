/*
 * Carries out one request in the parser process: while FileReader works, a sink passes its
 * diagnostics on as replies, and the closing reply goes out once the sink is removed. Both
 * functions keep this order, and a null `ocr` selects reading without OCR.
 */
#include "parser/parse_service.h"

#include "base/diagnostics.h"
#include "parser/parse_protocol.h"
#include "reader/file_reader.h"

namespace parse_service {

void answer(const QString& path, const std::function<void(const QByteArray&)>& send, ocr::OcrSession* ocr)
{
    const int sink
        = add_diagnostic_sink([&send](const QString& text) { send(parse_protocol::diagnostic_reply(text)); });
    std::optional<FirstLine> line;
    if (ocr)
        line = FileReader::read_first_line_with_ocr(path, *ocr);
    else if (std::optional<QString> text = FileReader::read_first_line(path))
        line = FirstLine {*text, false};
    // The sink holds `send` by reference, so it must be gone before this function returns.
    // Removing it here also keeps diagnostics from following the closing reply.
    remove_diagnostic_sink(sink);
    send(parse_protocol::line_reply(line ? std::optional<QString>(line->text) : std::nullopt,
                                    line && line->recognised_by_ocr));
}

void answer_title(const QString& path, const std::function<void(const QByteArray&)>& send, ocr::OcrSession* ocr)
{
    const int sink
        = add_diagnostic_sink([&send](const QString& text) { send(parse_protocol::diagnostic_reply(text)); });
    const TitleCandidates candidates
        = ocr ? FileReader::read_title_candidates(path, *ocr) : FileReader::read_title_candidates(path);
    remove_diagnostic_sink(sink);
    send(parse_protocol::candidates_reply(candidates));
}

} // namespace parse_service
