#pragma once

#include "worker/file_fingerprint.h"
#include "worker/file_ops.h"

#include <QDateTime>
#include <QFileDevice>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QTemporaryFile;

namespace regular_file {
class Handle;
}

namespace file_ops {

// One copy on its way to its final name, in three steps a batch can take for
// many copies at once: write it whole beside the target under a temporary name,
// make a group of them durable with one flush, then give each its final name
// without replacing anything. Until it has landed the copy owns its temporary
// and removes it when destroyed, so a failure or an early end leaves nothing
// behind.
class StagedCopy
{
public:
    // How data reaches the copy where the file system cannot clone the whole file (Linux only).
    enum class DataPath {
        Automatic, // Kernel where the file system copies on its own side (NFS, SMB, Ceph, FUSE), else Memory
        Kernel, // copy_file_range, then each piece is read back from the source for the hash
        Memory, // read, hash, write: on local disks and tmpfs no slower, and faster for small files
    };

    // Writes exactly the bytes `source` held when it was opened, with its permission bits and
    // access and modification times; fails when the source changed meanwhile. Holes stay holes,
    // and a file system that shares extents (btrfs, XFS) clones the file instead of copying it.
    static std::variant<StagedCopy, FileOpError>
    write(const regular_file::Handle& source, const QString& to, DataPath path = DataPath::Automatic);

    StagedCopy(StagedCopy&& other) noexcept;
    StagedCopy& operator=(StagedCopy&& other) noexcept;
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;
    ~StagedCopy();

    const QString& target() const { return m_to; }
    // What the copy holds, taken while it was written: size, modification time and SHA-256, and
    // which file it is (device and inode, or volume and file ID), which its final name keeps.
    const FileFingerprint& fingerprint() const { return m_fingerprint; }

    // Gives the durable copy its final name without replacing anything. When
    // another program has taken that name meanwhile the copy stays staged where
    // it can land elsewhere; on any other failure the temporary goes.
    std::optional<FileOpError> land();
    // Whether a copy whose name was taken can still land under another one.
    bool can_land_elsewhere() const;
    // Another final name for a copy still staged.
    void retarget(const QString& to) { m_to = to; }

private:
    friend std::optional<FileOpError> make_durable(std::vector<StagedCopy*>& copies);
    StagedCopy() = default;
    void discard();

    QString m_from;
    QString m_to;
    FileFingerprint m_fingerprint;
#ifdef Q_OS_WIN
    static void remove_temporary(const QString& name);
    std::unique_ptr<QTemporaryFile> m_temporary;
    QString m_released; // the temporary's name once Qt's object is given up for the rename
    QDateTime m_accessed;
    QDateTime m_modified;
    QFileDevice::Permissions m_permissions;
#else
    QString m_temporary;
    int m_fd = -1;
    quint64 m_device = 0;
#endif
};

// Puts the contents of every copy on disk before any of them lands. On Linux
// one syncfs per file system covers the whole group; elsewhere each copy is
// flushed. A failure leaves the copies staged.
std::optional<FileOpError> make_durable(std::vector<StagedCopy*>& copies);

} // namespace file_ops
