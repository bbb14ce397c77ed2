#include "reader/diagnostics.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>

namespace {

std::mutex& diagnostic_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const QString&)>& diagnostic_sink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

} // namespace

void write_diagnostic_line(const QString& line)
{
    const std::lock_guard<std::mutex> lock(diagnostic_mutex());
    if (const auto& sink = diagnostic_sink()) {
        sink(line);
        return;
    }
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

DiagnosticRedirect::DiagnosticRedirect(std::function<void(const QString&)> sink)
{
    const std::lock_guard<std::mutex> lock(diagnostic_mutex());
    m_previous = std::exchange(diagnostic_sink(), std::move(sink));
}

DiagnosticRedirect::~DiagnosticRedirect()
{
    const std::lock_guard<std::mutex> lock(diagnostic_mutex());
    diagnostic_sink() = std::move(m_previous);
}
