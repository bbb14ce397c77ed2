#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a file looked like at one moment: enough to tell later whether it is still the same.
struct FileFingerprint
{
    qint64 size = -1;
    // Which file it is: device and inode (Windows: volume serial and file ID); 0 and 0 when unknown.
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modified_ms = 0; // last modification, milliseconds since the epoch (UTC)
    QByteArray sha256; // of the contents; empty when not asked for
};

namespace regular_file {
class Handle;
}

// The SHA-256 of what the open file holds now, read to its end; nothing when it cannot be read.
std::optional<QByteArray> sha256_of(const regular_file::Handle& file);

// Nothing when the path is not a regular file that can be read. Identity included; links followed.
std::optional<FileFingerprint> take_fingerprint(const QString& path, bool with_hash);

// Whether two regular files hold the same bytes; false when either cannot be read.
bool same_contents(const QString& a, const QString& b);
