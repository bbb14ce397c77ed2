/*
 * Points descriptor 1 at a temporary file, so output from printf and from direct descriptor writes
 * both land there. stop() puts the saved descriptor back, reads the file into lines and deletes
 * it; lines() and the destructor both call it, and only the first call does the work.
 */
#include "tests/support/stdout_capture.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdio>
#include <fcntl.h>

#ifdef Q_OS_WIN
#include <io.h>
#include <sys/stat.h>
// The CRT's POSIX-style descriptor calls, under their Windows names.
#define dup _dup
#define dup2 _dup2
#define close _close
#define STDOUT_FILENO 1
namespace {
int open_capture_file(const QString& path)
{
    return ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()),
                    _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
}
} // namespace
#else
#include <unistd.h>
namespace {
int open_capture_file(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
}
} // namespace
#endif

StdoutCapture::StdoutCapture()
{
    // Text buffered before the capture must go to the old output, not into the file.
    std::fflush(stdout);
    m_path = QDir::temp().filePath(
        QStringLiteral("corvanel-stdout-%1.txt").arg(QUuid::createUuid().toString(QUuid::Id128)));
    m_capture_fd = open_capture_file(m_path);
    m_saved_fd = ::dup(STDOUT_FILENO);
    ::dup2(m_capture_fd, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    stop();
}

void StdoutCapture::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // Flushed while descriptor 1 is still the file; after the switch back, the buffered tail would
    // miss the capture.
    std::fflush(stdout);
    ::dup2(m_saved_fd, STDOUT_FILENO);
    ::close(m_saved_fd);
    ::close(m_capture_fd);
    // In a scope of its own: Windows removes no file that is still open.
    {
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll());
            // Text ending in a line end splits with an empty last part: "a\nb\n" gives a, b and an
            // empty string, which is dropped.
            m_lines = text.split(QLatin1Char('\n'));
            if (!m_lines.isEmpty() && m_lines.last().isEmpty())
                m_lines.removeLast();
        }
    }
    QFile::remove(m_path);
}

QStringList StdoutCapture::lines()
{
    stop();
    return m_lines;
}
