#pragma once

#include <QString>

// Writes one diagnostic line to standard output as UTF-8 and flushes it at once, so lines from
// the worker and the GUI thread never interleave within a line and reach a pipe immediately.
// On a Windows console the line is written as UTF-16 instead, so any console code page shows it.
void write_diagnostic_line(const QString& line);
