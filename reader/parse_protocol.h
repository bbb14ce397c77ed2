#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// How the program asks its parser process for first lines. Documents parsed by third-party
// libraries (PDF, .docx, .doc) are read there, so a hostile document can exhaust only that
// process's budget, and a crash or a hang costs one document, not the batch or the machine.
//
// The parser process is started once per batch and reused. It reads requests on its standard
// input and writes replies on its standard output, one JSON object per line, in UTF-8:
//   request   {"path":"<document path>"}
//   replies   {"diagnostic":"<text>"}   any number, each a diagnostic line of the reader
//             then exactly one of
//             {"line":"<first line>"}   the reader's first line
//             {"line":null}             the reader found none
//             {"limit":"memory"}        an allocation failed at the memory limit; the process exits
// It exits when its standard input ends. What the libraries print on standard error stays there;
// on standard output it is dropped.
namespace parse_protocol {

// The budget of one document. The memory limit is the parser process's resident memory, checked
// by the program every POLL_INTERVAL_MS and, on Windows, enforced by a job object; the time
// limit is wall-clock time from the request to the reply, so a document that blocks is caught
// as well as one that computes.
inline constexpr qint64 MEMORY_LIMIT_BYTES = 512LL * 1024 * 1024;
inline constexpr int TIME_LIMIT_MS = 20000;
inline constexpr int POLL_INTERVAL_MS = 20;

struct Limits
{
    qint64 memory_bytes = MEMORY_LIMIT_BYTES;
    int time_ms = TIME_LIMIT_MS;
};

// True for the extensions (lower-cased, with the dot) whose documents are read by the parser process.
bool is_parsed_apart(const QString& extension);

QByteArray request(const QString& path);
std::optional<QString> path_of_request(const QByteArray& line);

QByteArray diagnostic_reply(const QString& text);
QByteArray line_reply(const std::optional<QString>& line);
QByteArray memory_limit_reply();

struct Reply
{
    enum class Kind {
        Diagnostic,
        Line,
        NoLine,
        MemoryLimit,
        Invalid,
    };
    Kind kind = Kind::Invalid;
    QString text; // the diagnostic or the line
};
Reply parse_reply(const QByteArray& line);

// The parser process's work for one request: reads the document's first line as FileReader does
// and sends the replies, diagnostics first, through `send` (one line each, newline included).
void answer(const QString& path, const std::function<void(const QByteArray&)>& send);

} // namespace parse_protocol
