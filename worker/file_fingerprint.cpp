/*
 * Reads files in fixed-size pieces, to hash one or to compare two, so memory use does not grow
 * with file size. take_fingerprint opens the path once and draws size, time, identity and, on
 * request, the hash from that one handle. same_contents works apart from it, on paths through
 * QFile, and stops at the first difference.
 */
#include "worker/file_fingerprint.h"

#include "base/regular_file.h"
#include "worker/sha256.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 CHUNK = 256 * 1024;

} // namespace

std::optional<QByteArray> sha256_of(const regular_file::Handle& file)
{
    Sha256 hash;
    QByteArray chunk(int(CHUNK), Qt::Uninitialized);
    for (qint64 offset = 0;;) {
        int code = 0;
        const qint64 got = file.read_at(offset, chunk.data(), chunk.size(), code);
        if (got < 0)
            return std::nullopt;
        // A short read is not the end: the offset advances by what was got, and only a read of 0
        // bytes finishes the hash. With full reads, a 300 KiB file gives 262144, then 45056, then
        // 0.
        if (got == 0)
            return hash.result();
        hash.add(chunk.constData(), got);
        offset += got;
    }
}

std::optional<FileFingerprint> take_fingerprint(const QString& path, bool with_hash)
{
    // Size, time, identity and contents all of one file, the one open here.
    std::variant<regular_file::Handle, regular_file::OpenFailure> opened = regular_file::Handle::open(path);
    const auto* file = std::get_if<regular_file::Handle>(&opened);
    if (!file)
        return std::nullopt;
    FileFingerprint fingerprint;
    fingerprint.size = file->identity().size;
    fingerprint.modified_ms = file->modification_time().toMSecsSinceEpoch();
    fingerprint.device = file->identity().device;
    fingerprint.inode = file->identity().inode;
    if (with_hash) {
        const std::optional<QByteArray> hash = sha256_of(*file);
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
        // Both pieces are equal here, so both are empty: either both files ended or a read failed,
        // which error() tells apart.
        if (chunk_a.isEmpty())
            return file_a.error() == QFileDevice::NoError && file_b.error() == QFileDevice::NoError;
    }
}
