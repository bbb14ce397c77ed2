#include "base/diagnostics.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

std::mutex& output_mutex()
{
    static std::mutex mutex;
    return mutex;
}

struct Sinks
{
    std::mutex mutex;
    std::vector<std::pair<int, DiagnosticSink>> installed;
    int last_id = 0;
};

Sinks& sinks()
{
    static Sinks all;
    return all;
}

thread_local DiagnosticCapture* innermost_capture = nullptr;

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
    // A capture that keeps its lines to itself silences every capture nested inside it too.
    for (const DiagnosticCapture* capture = innermost_capture; capture; capture = capture->m_outer) {
        if (capture->m_reach == DiagnosticCapture::Reach::KeptHere) {
            innermost_capture->m_lines.append(line);
            return;
        }
    }
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    {
        const std::lock_guard<std::mutex> lock(output_mutex());
#ifdef Q_OS_WIN
        std::fflush(stdout);
        if (!write_to_console(line))
#endif
        {
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
            std::fflush(stdout);
        }
    }
    if (innermost_capture)
        innermost_capture->m_lines.append(line);
    Sinks& all = sinks();
    // Held while the sinks run, so removing one waits for a call in progress.
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (const auto& entry : all.installed)
        entry.second(line);
}

int add_diagnostic_sink(DiagnosticSink sink)
{
    Sinks& all = sinks();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const int id = ++all.last_id;
    all.installed.emplace_back(id, std::move(sink));
    return id;
}

void remove_diagnostic_sink(int id)
{
    Sinks& all = sinks();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (auto it = all.installed.begin(); it != all.installed.end(); ++it) {
        if (it->first == id) {
            all.installed.erase(it);
            return;
        }
    }
}

DiagnosticCapture::DiagnosticCapture(Reach reach)
    : m_reach(reach)
    , m_outer(innermost_capture)
{
    innermost_capture = this;
}

DiagnosticCapture::~DiagnosticCapture()
{
    innermost_capture = m_outer;
}
