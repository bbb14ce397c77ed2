#pragma once

#include <QString>

#include <functional>

// Writes one diagnostic line to standard output as UTF-8 and flushes it at once, so lines from
// the worker and the GUI thread never interleave within a line and reach a pipe immediately.
void write_diagnostic_line(const QString& line);

// While one of these lives, diagnostic lines go to `sink` instead of standard output: the parser
// process sends them to the program that asked, which writes them as its own.
class DiagnosticRedirect
{
public:
    explicit DiagnosticRedirect(std::function<void(const QString&)> sink);
    ~DiagnosticRedirect();
    DiagnosticRedirect(const DiagnosticRedirect&) = delete;
    DiagnosticRedirect& operator=(const DiagnosticRedirect&) = delete;

private:
    std::function<void(const QString&)> m_previous;
};
