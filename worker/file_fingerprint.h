#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a file looked like at one moment: enough to tell later whether it is still the same.
struct FileFingerprint
{
    qint64 size = -1;
    qint64 modified_ms = 0; // last modification, milliseconds since the epoch (UTC)
    QByteArray sha256; // of the contents; empty when not asked for
};

// Nothing when the path is not a regular file that can be read.
std::optional<FileFingerprint> take_fingerprint(const QString& path, bool with_hash);

// Whether two regular files hold the same bytes; false when either cannot be read.
bool same_contents(const QString& a, const QString& b);
