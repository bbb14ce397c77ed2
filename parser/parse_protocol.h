#pragma once

#include "reader/title_candidates.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How the program asks its parser process for first lines. Documents parsed by third-party
// libraries (PDF, .docx, .doc: formats::is_parsed_apart) are read there, so a hostile document
// can exhaust only that process's budget, and a crash or a hang costs one document, not the batch
// or the machine.
//
// The parser process is started once per batch and reused. It reads requests on its standard
// input and writes replies on its standard output, one JSON object per line, in UTF-8:
//   request   {"path":"<document path>"}
//             {"path":"<document path>","ocr":true}   a PDF without a text line is then read by OCR
//             {"path":"<document path>","title":true}   what the document offers as its title
//                                                       (FileReader::read_title_candidates), with
//                                                       "ocr":true too for a scan's recognised line
//   replies   {"diagnostic":"<text>"}   any number, each a diagnostic line of the reader
//             then exactly one of
//             {"line":"<first line>"}   the reader's first line
//             {"line":"<first line>","ocr":true}   a line recognised by OCR
//             {"line":null}             the reader found none
//             {"line":null,"why":"<reason>"}   the same, with why in a few words (no_line_why.h);
//                                       a reply without "why" (an older parser) gives none
//             {"limit":"memory"}        an allocation failed at the memory limit; the process exits
//   to a title request, in the place of the line:
//             {"candidates":{"lines":[{"text":"<line>","size":<points>,"title":<bool>},…],
//                            "property":"<title of the document's properties>","ocr":<bool>}}
//             "size" 0 where the format tells none; at most FileReader::MAX_TITLE_LINES lines;
//             "why" beside "lines" when no line holds text, as for {"line":null}
// The process loads the OCR models on its first OCR request and keeps them for the next ones.
// It exits when its standard input ends. What the libraries print on standard error stays there;
// on standard output it is dropped.
//
// It holds each request to a time limit of its own, so that it does not run on when the program
// cannot end it: a request still unanswered DEADLINE_MARGIN_MS after the limit ends the process
// with exit code TIME_LIMIT_EXIT_CODE. The program holds the request to the same limit from a
// little earlier and normally ends the process first. On Linux the process also ends when the
// program does. Its arguments, both optional:
//   --time-limit-ms <N>   the time limit of a request, in milliseconds (TIME_LIMIT_MS without it)
//   --parent-pid <PID>    Linux: the program's process id, by which the process sees that the
//                         program was gone before it could ask to end with it (without it, the
//                         parent it has when it starts)
namespace parse_protocol {

// The budget of one document. The memory limit is checked by the program every POLL_INTERVAL_MS
// against the parser process's resident memory (Linux) or its peak committed memory (Windows,
// where a job object also enforces it); the time limit is wall-clock time from the request to
// the reply, so a document that blocks is caught as well as one that computes.
inline constexpr qint64 MEMORY_LIMIT_BYTES = 512LL * 1024 * 1024;
inline constexpr int TIME_LIMIT_MS = 20000;
inline constexpr int POLL_INTERVAL_MS = 20;

struct Limits
{
    qint64 memory_bytes = MEMORY_LIMIT_BYTES;
    int time_ms = TIME_LIMIT_MS;
};

inline constexpr int DEADLINE_MARGIN_MS = 1000;
inline constexpr int TIME_LIMIT_EXIT_CODE = 4;

// The parser process's command line, without the program's name.
struct Options
{
    int time_limit_ms = TIME_LIMIT_MS;
    qint64 parent_pid = 0; // 0: not given
};
QStringList arguments(const Options& options);
std::optional<Options> options_of(const QStringList& arguments); // nullopt for one it does not know

QByteArray request(const QString& path, bool ocr = false);
std::optional<QString> path_of_request(const QByteArray& line);
bool ocr_requested(const QByteArray& line);
QByteArray title_request(const QString& path, bool ocr = false);
bool title_requested(const QByteArray& line);

QByteArray diagnostic_reply(const QString& text);
// `why` goes only with no line, and only when it is not empty.
QByteArray line_reply(const std::optional<QString>& line, bool recognised_by_ocr = false, const QString& why = {});
QByteArray memory_limit_reply();
QByteArray candidates_reply(const TitleCandidates& candidates, const QString& why = {});

struct Reply
{
    enum class Kind {
        Diagnostic,
        Line,
        NoLine,
        Candidates,
        MemoryLimit,
        Invalid,
    };
    Kind kind = Kind::Invalid;
    QString text; // the diagnostic or the line
    bool recognised_by_ocr = false; // a Line that OCR found
    TitleCandidates candidates {}; // of Candidates
    QString why {}; // of NoLine and Candidates: why there is no line, when the reader said
};
Reply parse_reply(const QByteArray& line);

} // namespace parse_protocol
