#pragma once

#include "base/failure.h"
#include "parser/parse_protocol.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QProcess;

// The program's side of the parser process (parser/parse_protocol.h): starts it on first use,
// reuses it for document after document, and holds every document to its budget. A document
// that exceeds the memory or the time limit, or that crashes the process, gets a failure whose
// reason begins "超出内存限制", "超时" or "解析进程崩溃"; the process is started afresh for the
// next document. Belongs to the thread that made it, which outlives it (on Linux the process ends
// with that thread); not for concurrent use.
class ParserProcess
{
public:
    struct Outcome
    {
        std::optional<QString> line; // the reader's first line, when it found one
        std::optional<Failure> failure; // set when the document could not be read within its budget
        bool recognised_by_ocr = false; // the line came from OCR
        QStringList said {}; // the reader's diagnostic lines, as it printed them
        QString why {}; // without a line: why, when the reader told (no_line_why.h)
    };

    struct CandidatesOutcome
    {
        TitleCandidates candidates; // empty when the reader found nothing or the document failed
        std::optional<Failure> failure; // as Outcome's
        QStringList said {};
        QString why {}; // as Outcome's, when no line holds text
    };

    // The parser process beside this program's executable or in its installed private folder.
    ParserProcess();
    // Any program that speaks the protocol, with its arguments and limits. The parser process
    // (default_program()) is also given its time limit and, on Linux, this process's id, after
    // `arguments`, so that it does not outlive this process in the middle of a document.
    ParserProcess(const QString& program, const QStringList& arguments, const parse_protocol::Limits& limits);
    ~ParserProcess();
    ParserProcess(const ParserProcess&) = delete;
    ParserProcess& operator=(const ParserProcess&) = delete;

    // `give_up`, asked between two checks of the limits, ends the parse early (the window is closing).
    // With `ocr`, a PDF without a text line is read by OCR in the parser process, within the same
    // budget; the process keeps its models loaded from one such document to the next.
    Outcome read_first_line(const QString& path, const std::function<bool()>& give_up = {}, bool ocr = false);
    // FileReader::read_title_candidates in the parser process (with `ocr`, its OCR overload),
    // within the same budget and with the same failures as read_first_line.
    CandidatesOutcome
    read_title_candidates(const QString& path, const std::function<bool()>& give_up = {}, bool ocr = false);

    static QString default_program();

private:
    // The reply that ends the request (a line, no line or candidates), or the failure.
    std::variant<parse_protocol::Reply, Failure>
    ask(const QString& path, const QByteArray& request, const std::function<bool()>& give_up);
    std::optional<QString> start();
    QStringList start_arguments() const;
    void stop();
    void forget_process(); // drops the ended (or never started) process and what belongs to it
    qint64 memory_in_use() const;

    QString m_program;
    QStringList m_arguments;
    parse_protocol::Limits m_limits;
    std::unique_ptr<QProcess> m_process;
    QStringList m_said; // of the document in hand
#ifdef Q_OS_WIN
    void* m_job = nullptr; // one per process: its limits and its peak are that process's
    void* m_process_handle = nullptr;
#endif
};
