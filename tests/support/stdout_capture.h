#pragma once

#include <QString>
#include <QStringList>

// Captures what the process writes to standard output (file descriptor 1) while it lives, so a
// test can check the exact diagnostic lines a call writes. Not nestable.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Stops capturing (if still capturing) and returns the captured lines, without line ends.
    QStringList lines();

private:
    void stop();

    int m_saved_fd = -1;
    int m_capture_fd = -1;
    QString m_path;
    QStringList m_lines;
    bool m_stopped = false;
};
