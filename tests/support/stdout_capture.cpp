#include "tests/support/stdout_capture.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    m_path = QDir::temp().filePath(
        QStringLiteral("corvanel-stdout-%1.txt").arg(QUuid::createUuid().toString(QUuid::Id128)));
    m_capture_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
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
    std::fflush(stdout);
    ::dup2(m_saved_fd, STDOUT_FILENO);
    ::close(m_saved_fd);
    ::close(m_capture_fd);
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file.readAll());
        m_lines = text.split(QLatin1Char('\n'));
        if (!m_lines.isEmpty() && m_lines.last().isEmpty())
            m_lines.removeLast();
    }
    QFile::remove(m_path);
}

QStringList StdoutCapture::lines()
{
    stop();
    return m_lines;
}
