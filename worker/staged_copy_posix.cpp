#include "worker/staged_copy.h"

#include "base/path_rules.h"
#include "base/regular_file.h"
#include "worker/sha256.h"
#include "worker/temporary_files.h"

#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

// POSIX: an unnamed temporary where the file system has one, holes kept, clones and kernel copies
// where they pay; one flush per file system for a group; a link or a no-replace rename into place.
namespace file_ops {
namespace {

constexpr qint64 CHUNK = 256 * 1024;

QString shrank()
{
    return QStringLiteral("源文件在复制期间变短了");
}

// How the data of the source gets into the copy.
enum class Transfer {
    Present, // cloned already: the data is only read for the hash
    Kernel, // copy_file_range, then the piece is read back for the hash
    Memory, // read, hash, write
};

// The copy of a source's bytes as they were when it was opened, data extent by data extent: holes
// stay holes, and the hash still covers every byte a reader of the file gets, zeros included.
class ExtentCopy
{
public:
    ExtentCopy(const regular_file::Handle& source, int out, Transfer transfer)
        : m_source(source)
        , m_in(source.native_handle())
        , m_out(out)
        , m_size(source.identity().size)
        , m_transfer(transfer)
        , m_buffer(int(std::min<qint64>(CHUNK, std::max<qint64>(m_size, 1))), Qt::Uninitialized)
    {
    }

    // Never more than the size seen at open; a source that shrank or changed meanwhile fails.
    std::optional<QString> run()
    {
        qint64 offset = 0;
        while (offset < m_size) {
            qint64 start = offset;
            qint64 end = m_size;
            if (auto error = next_data(offset, start, end))
                return error;
            add_zeros(start - offset);
            if (start < end) {
                if (auto error = m_transfer == Transfer::Kernel ? kernel_copy(start, end) : read_through(start, end))
                    return error;
                m_written = end;
            }
            offset = end;
        }
        // A hole at the end has no extent to write: the length makes it.
        if (m_transfer != Transfer::Present && m_written < m_size && ::ftruncate(m_out, off_t(m_size)) != 0)
            return system_text(errno);
        return m_source.changed_since_open();
    }

    QByteArray result() { return m_hash.result(); }

private:
    // The next data at or after `offset` within the size: [start, end), start == size when only
    // holes are left. Where the file system keeps no map of holes, everything left is data. A file
    // without holes costs one look: the first hole is its end.
    std::optional<QString> next_data(qint64 offset, qint64& start, qint64& end)
    {
#ifdef SEEK_DATA
        if (!m_mapped)
            return std::nullopt;
        // The position moved here is the handle's own, which its reads never use.
        if (m_in_hole) {
            const off_t data = ::lseek(m_in, off_t(offset), SEEK_DATA);
            if (data < 0) {
                if (errno != ENXIO)
                    return unmapped(errno);
                // Holes only from `offset` to the end of the file as it is now, or no file left
                // there at all.
                struct stat now
                {
                };
                if (::fstat(m_in, &now) != 0)
                    return system_text(errno);
                if (qint64(now.st_size) < m_size)
                    return shrank();
                start = m_size;
                return std::nullopt;
            }
            start = std::min<qint64>(qint64(data), m_size);
            if (start == m_size)
                return std::nullopt;
        }
        const off_t hole = ::lseek(m_in, off_t(start), SEEK_HOLE);
        if (hole < 0)
            return errno == ENXIO ? shrank() : unmapped(errno);
        if (hole == start && !m_in_hole) {
            m_in_hole = true;
            return next_data(offset, start, end);
        }
        m_in_hole = true;
        // Changed between the two looks: the rest is taken as data, and its reads tell.
        if (hole > start)
            end = std::min<qint64>(qint64(hole), m_size);
#else
        Q_UNUSED(offset);
        Q_UNUSED(start);
        Q_UNUSED(end);
#endif
        return std::nullopt;
    }

    // A file system without SEEK_DATA refuses it (EINVAL); everything left is then data.
    std::optional<QString> unmapped(int code)
    {
        if (code != EINVAL && code != EOPNOTSUPP && code != ENOTSUP)
            return system_text(code);
        m_mapped = false;
        return std::nullopt;
    }

    void add_zeros(qint64 count)
    {
        static const char zeros[64 * 1024] = {};
        while (count > 0) {
            const qint64 piece = std::min<qint64>(count, sizeof zeros);
            m_hash.add(zeros, piece);
            count -= piece;
        }
    }

    // Reads [offset, end) into the hash, and writes it to the copy unless the copy holds it.
    std::optional<QString> read_through(qint64 offset, qint64 end)
    {
        while (offset < end) {
            int code = 0;
            const qint64 got
                = m_source.read_at(offset, m_buffer.data(), std::min<qint64>(m_buffer.size(), end - offset), code);
            if (got < 0)
                return system_text(code);
            if (got == 0)
                return shrank();
            if (m_transfer == Transfer::Memory) {
                if (auto error = write_at(offset, got))
                    return error;
            }
            m_hash.add(m_buffer.constData(), got);
            offset += got;
        }
        return std::nullopt;
    }

    std::optional<QString> write_at(qint64 offset, qint64 size)
    {
        const char* data = m_buffer.constData();
        while (size > 0) {
            const ssize_t written = ::pwrite(m_out, data, size_t(size), off_t(offset));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return system_text(errno);
            }
            data += written;
            offset += written;
            size -= written;
        }
        return std::nullopt;
    }

    // The kernel copies a buffer's worth, which is then read back while it is still cached.
    std::optional<QString> kernel_copy(qint64 offset, qint64 end)
    {
#ifdef Q_OS_LINUX
        while (offset < end) {
            loff_t from = offset;
            loff_t to = offset;
            const ssize_t copied = ::copy_file_range(
                m_in, &from, m_out, &to, size_t(std::min<qint64>(m_buffer.size(), end - offset)), 0);
            if (copied == 0)
                return shrank();
            if (copied < 0) {
                if (errno == EINTR)
                    continue;
                // Not between these two files (other file systems, no support, an old kernel):
                // the rest goes through here, where a real failure shows again in its own words.
                break;
            }
            if (auto error = read_through(offset, offset + copied))
                return error;
            offset += copied;
        }
#endif
        m_transfer = Transfer::Memory;
        return read_through(offset, end);
    }

    const regular_file::Handle& m_source;
    const int m_in;
    const int m_out;
    const qint64 m_size;
    Transfer m_transfer;
    bool m_mapped = true; // the file system answers SEEK_DATA and SEEK_HOLE
    bool m_in_hole = false; // `offset` is known to lie in a hole (or at the end)
    qint64 m_written = 0; // where the last data written ends
    QByteArray m_buffer;
    Sha256 m_hash;
};

// A whole-file clone where the file system shares extents (btrfs, XFS): no data is copied. It holds
// what the source holds now, so one of another length than seen at open is emptied again and the
// long way, which copies no more than that and says what changed, is taken instead.
std::optional<QString> clone(const regular_file::Handle& source, int out, bool& cloned)
{
    cloned = false;
#ifdef FICLONE
    const qint64 size = source.identity().size;
    if (size == 0 || ::ioctl(out, FICLONE, source.native_handle()) != 0)
        return std::nullopt;
    struct stat copy
    {
    };
    if (::fstat(out, &copy) != 0)
        return system_text(errno);
    if (qint64(copy.st_size) == size) {
        cloned = true;
        return std::nullopt;
    }
    if (::ftruncate(out, 0) != 0)
        return system_text(errno);
#else
    Q_UNUSED(source);
    Q_UNUSED(out);
#endif
    return std::nullopt;
}

// Whether the file system of `fd` copies on its own side, so that copy_file_range moves no data
// through this machine: a server (NFS 4.2, SMB, Ceph) or a FUSE daemon that implements it. On
// local file systems it copies through the page cache like read and write, and measured slower.
bool copies_on_its_own_side(int fd)
{
#ifdef Q_OS_LINUX
    struct statfs info
    {
    };
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969: // NFS
    case 0xFE534D42: // SMB 2 and later
    case 0xFF534D42: // CIFS
    case 0x00C36400: // Ceph
    case 0x65735546: // FUSE
        return true;
    default:
        return false;
    }
#else
    Q_UNUSED(fd);
    return false;
#endif
}

timespec to_timespec(qint64 ns)
{
    // Floor division, so a moment before 1970 keeps a nanosecond part in [0,
    // 1e9).
    qint64 seconds = ns / 1000000000;
    qint64 rest = ns % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --seconds;
    }
    timespec time {};
    time.tv_sec = time_t(seconds);
    time.tv_nsec = long(rest);
    return time;
}

} // namespace

StagedCopy::StagedCopy(StagedCopy&& other) noexcept
    : m_from(std::move(other.m_from))
    , m_to(std::move(other.m_to))
    , m_fingerprint(std::move(other.m_fingerprint))
    , m_temporary(std::move(other.m_temporary))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_device(other.m_device)
{
    other.m_temporary.clear();
}

StagedCopy& StagedCopy::operator=(StagedCopy&& other) noexcept
{
    if (this != &other) {
        discard();
        m_from = std::move(other.m_from);
        m_to = std::move(other.m_to);
        m_fingerprint = std::move(other.m_fingerprint);
        m_temporary = std::move(other.m_temporary);
        m_fd = std::exchange(other.m_fd, -1);
        m_device = other.m_device;
        other.m_temporary.clear();
    }
    return *this;
}

StagedCopy::~StagedCopy()
{
    discard();
}

std::variant<StagedCopy, FileOpError>
StagedCopy::write(const regular_file::Handle& source, const QString& to, DataPath path)
{
    const QString& from = source.path();
    if (has_nul(from) || has_nul(to))
        return error_for(QStringLiteral("路径中含有空字符"), from, to);
    StagedCopy copy;
    copy.m_from = from;
    copy.m_to = to;

    // The temporary lies beside the target, so the final step stays within one
    // directory. Where the file system allows it, it has no name at all until it
    // lands: a killed run leaves nothing.
    const QString dir = path_rules::directory(to);
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(QFile::encodeName(dir).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        QByteArray name = QFile::encodeName(temporary_files::template_in(dir));
        fd = ::mkostemps(name.data(), 5, O_CLOEXEC);
        if (fd < 0)
            return system_error(errno, from, to);
        copy.m_temporary = QFile::decodeName(name);
        temporary_files::mark_in_use(fd);
    }
    copy.m_fd = fd;

    bool cloned = false;
    if (auto error = clone(source, fd, cloned))
        return error_for(*error, from, to);
    Transfer transfer = Transfer::Present;
    if (!cloned) {
        // What fits one buffer is one request either way; the file system is not asked.
        const bool kernel = path == DataPath::Kernel
            || (path == DataPath::Automatic && source.identity().size > CHUNK && copies_on_its_own_side(fd));
        transfer = kernel ? Transfer::Kernel : Transfer::Memory;
    }
    ExtentCopy contents(source, fd, transfer);
    if (auto error = contents.run())
        return error_for(*error, from, to);
    // One call each, straight from what the open source reported: no second look
    // at it, and no round trip through local time.
    const timespec times[2] = {to_timespec(source.accessed_ns()), to_timespec(source.modified_ns())};
    if (::fchmod(fd, mode_t(source.mode_bits() & 0777)) != 0 || ::futimens(fd, times) != 0)
        return system_error(errno, from, to);
    // The times as the target's file system keeps them, which may be coarser than
    // the source's.
    struct stat written
    {
    };
    if (::fstat(fd, &written) != 0)
        return system_error(errno, from, to);
    copy.m_device = quint64(written.st_dev);
    // A link or a rename to the final name keeps the inode: the landed file is
    // this one.
    copy.m_fingerprint.device = quint64(written.st_dev);
    copy.m_fingerprint.inode = quint64(written.st_ino);
    copy.m_fingerprint.size = qint64(written.st_size);
    copy.m_fingerprint.modified_ms = qint64(written.st_mtim.tv_sec) * 1000 + written.st_mtim.tv_nsec / 1000000;
    copy.m_fingerprint.sha256 = contents.result();
    return copy;
}

std::optional<FileOpError> make_durable(std::vector<StagedCopy*>& copies)
{
#ifdef Q_OS_LINUX
    // One file system flush for the whole group costs about what one file's fsync
    // does; a single copy is flushed alone, so it never waits for unrelated
    // writes.
    if (copies.size() == 1) {
        if (::fsync(copies.front()->m_fd) != 0)
            return error_for(system_text(errno), copies.front()->m_from, copies.front()->m_to, errno);
        return std::nullopt;
    }
    std::vector<quint64> flushed;
    for (StagedCopy* copy : copies) {
        if (std::find(flushed.begin(), flushed.end(), copy->m_device) != flushed.end())
            continue;
        if (::syncfs(copy->m_fd) != 0)
            return system_error(errno, copy->m_from, copy->m_to);
        flushed.push_back(copy->m_device);
    }
#else
    for (StagedCopy* copy : copies) {
        if (::fsync(copy->m_fd) != 0)
            return system_error(errno, copy->m_from, copy->m_to);
    }
#endif
    return std::nullopt;
}

std::optional<FileOpError> StagedCopy::land()
{
    if (m_temporary.isEmpty()) {
        // A link never replaces what stands at its name.
        const QByteArray open_file = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (::linkat(AT_FDCWD, open_file.constData(), AT_FDCWD, QFile::encodeName(m_to).constData(), AT_SYMLINK_FOLLOW)
            != 0) {
            const int code = errno;
            if (code != EEXIST)
                discard();
            return system_error(code, m_from, m_to);
        }
        ::close(std::exchange(m_fd, -1));
        return std::nullopt;
    }
    if (auto error = rename_no_replace(m_temporary, m_to)) {
        error->message = error_for(system_text(error->code), m_from, m_to).message;
        if (!is_name_taken(*error))
            discard();
        return error;
    }
    // The temporary's name is now the copy's; nothing is left to remove.
    m_temporary.clear();
    ::close(std::exchange(m_fd, -1));
    return std::nullopt;
}

bool StagedCopy::can_land_elsewhere() const
{
    return m_fd >= 0;
}

void StagedCopy::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
}

} // namespace file_ops
