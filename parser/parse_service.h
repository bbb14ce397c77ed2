#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace ocr {
class OcrSession;
}

// The parser process's side of the protocol (parser/parse_protocol.h).
namespace parse_service {

// The work for one request: reads the document's first line as FileReader does (with `ocr`, as
// FileReader::read_first_line_with_ocr does) and sends the replies, diagnostics first, through
// `send` (one line each, newline included).
void answer(const QString& path, const std::function<void(const QByteArray&)>& send, ocr::OcrSession* ocr = nullptr);
// The same for a title request: FileReader::read_title_candidates, with `ocr` its OCR overload.
void answer_title(const QString& path,
                  const std::function<void(const QByteArray&)>& send,
                  ocr::OcrSession* ocr = nullptr);

} // namespace parse_service
