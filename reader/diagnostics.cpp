#include "reader/diagnostics.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
// A console shows UTF-8 bytes in its own code page (936 on a Chinese system), so a console gets
// the line as UTF-16; a file or a pipe gets the same UTF-8 bytes as everywhere else.
bool write_to_console(const QString& line)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode))
        return false;
    const QString text = line + QLatin1Char('\n');
    DWORD written = 0;
    return WriteConsoleW(out, text.utf16(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}
#endif

} // namespace

void write_diagnostic_line(const QString& line)
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
#ifdef Q_OS_WIN
    std::fflush(stdout);
    if (write_to_console(line))
        return;
#endif
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
