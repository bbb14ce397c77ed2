#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Writes one diagnostic line to standard output as UTF-8 and flushes it at once, so lines from
// the worker and the GUI thread never interleave within a line and reach a pipe immediately.
// On a Windows console the line is written as UTF-16 instead, so any console code page shows it.
// The line also goes to every installed sink and to the current thread's innermost capture.
void write_diagnostic_line(const QString& line);

// Receives every diagnostic line, on the thread that writes it. A sink must not write diagnostic
// lines itself.
using DiagnosticSink = std::function<void(const QString& line)>;

// Installs a sink; the result identifies it for remove_diagnostic_sink.
int add_diagnostic_sink(DiagnosticSink sink);
// Removes a sink. When this returns no thread is inside it any more, so its receiver may go.
void remove_diagnostic_sink(int id);

// Collects the diagnostic lines that the constructing thread writes while it lives, such as what a
// reader said about the one document it was asked for. Captures nest; the innermost one collects.
class DiagnosticCapture
{
public:
    // KeptHere: the lines go to the innermost capture only, not to standard output or the sinks,
    // as for a preview that reads documents only to predict what a run would do.
    enum class Reach { Everywhere, KeptHere };
    explicit DiagnosticCapture(Reach reach = Reach::Everywhere);
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

    const QStringList& lines() const { return m_lines; }

private:
    friend void write_diagnostic_line(const QString& line);
    QStringList m_lines;
    Reach m_reach;
    DiagnosticCapture* m_outer;
};
