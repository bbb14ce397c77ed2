#include "reader/diagnostics.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>

void write_diagnostic_line(const QString& line)
{
    static std::mutex mutex;
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    const std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
