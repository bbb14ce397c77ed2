#include "worker/file_fingerprint.h"

#include "worker/sha256.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 CHUNK = 256 * 1024;

std::optional<QByteArray> sha256_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Sha256 hash;
    QByteArray chunk(int(CHUNK), Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return hash.result();
        hash.add(chunk.constData(), got);
    }
}

} // namespace

std::optional<FileFingerprint> take_fingerprint(const QString& path, bool with_hash)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    FileFingerprint fingerprint;
    fingerprint.size = info.size();
    fingerprint.modified_ms = info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    if (with_hash) {
        const std::optional<QByteArray> hash = sha256_of(path);
        if (!hash)
            return std::nullopt;
        fingerprint.sha256 = *hash;
    }
    return fingerprint;
}

bool same_contents(const QString& a, const QString& b)
{
    const QFileInfo info_a(a);
    const QFileInfo info_b(b);
    if (!info_a.isFile() || !info_b.isFile() || info_a.size() != info_b.size())
        return false;
    QFile file_a(a);
    QFile file_b(b);
    if (!file_a.open(QIODevice::ReadOnly) || !file_b.open(QIODevice::ReadOnly))
        return false;
    for (;;) {
        const QByteArray chunk_a = file_a.read(CHUNK);
        const QByteArray chunk_b = file_b.read(CHUNK);
        if (chunk_a != chunk_b)
            return false;
        if (chunk_a.isEmpty())
            return file_a.error() == QFileDevice::NoError && file_b.error() == QFileDevice::NoError;
    }
}
