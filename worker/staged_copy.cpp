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

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace file_ops {
namespace {

constexpr qint64 CHUNK = 256 * 1024;

// Copies the source's bytes as they were when it was opened, hashing them on
// the way: never more than the size seen then, and a source that shrank or
// changed meanwhile fails the copy.
template<typename Write>
std::optional<QString> copy_contents(const regular_file::Handle& source, Sha256& hash, Write write)
{
    const qint64 size = source.identity().size;
    QByteArray buffer(int(std::min<qint64>(CHUNK, std::max<qint64>(size, 1))), Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < size) {
        int code = 0;
        const qint64 got = source.read_at(offset, buffer.data(), std::min<qint64>(buffer.size(), size - offset), code);
        if (got < 0)
            return regular_file::system_text(code);
        if (got == 0)
            return QStringLiteral("源文件在复制期间变短了");
        if (auto error = write(buffer.constData(), got))
            return error;
        hash.add(buffer.constData(), got);
        offset += got;
    }
    if (auto changed = source.changed_since_open())
        return changed;
    return std::nullopt;
}

#ifndef Q_OS_WIN
std::optional<QString> write_all(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return regular_file::system_text(errno);
        }
        data += written;
        size -= written;
    }
    return std::nullopt;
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
#endif

} // namespace

StagedCopy::StagedCopy(StagedCopy&& other) noexcept
    : m_from(std::move(other.m_from))
    , m_to(std::move(other.m_to))
    , m_fingerprint(std::move(other.m_fingerprint))
    , m_temporary(std::move(other.m_temporary))
#ifdef Q_OS_WIN
    , m_accessed(other.m_accessed)
    , m_modified(other.m_modified)
    , m_permissions(other.m_permissions)
#else
    , m_fd(std::exchange(other.m_fd, -1))
    , m_device(other.m_device)
#endif
{
#ifndef Q_OS_WIN
    other.m_temporary.clear();
#endif
}

StagedCopy& StagedCopy::operator=(StagedCopy&& other) noexcept
{
    if (this != &other) {
        discard();
        m_from = std::move(other.m_from);
        m_to = std::move(other.m_to);
        m_fingerprint = std::move(other.m_fingerprint);
        m_temporary = std::move(other.m_temporary);
#ifdef Q_OS_WIN
        m_accessed = other.m_accessed;
        m_modified = other.m_modified;
        m_permissions = other.m_permissions;
#else
        m_fd = std::exchange(other.m_fd, -1);
        m_device = other.m_device;
        other.m_temporary.clear();
#endif
    }
    return *this;
}

StagedCopy::~StagedCopy()
{
    discard();
}

#ifdef Q_OS_WIN

std::variant<StagedCopy, FileOpError> StagedCopy::write(const regular_file::Handle& source, const QString& to)
{
    const QString& from = source.path();
    if (has_nul(from) || has_nul(to))
        return error_for(QStringLiteral("路径中含有空字符"), from, to);
    StagedCopy copy;
    copy.m_from = from;
    copy.m_to = to;
    // The temporary lies beside the target, so the final step is a rename within
    // one directory.
    copy.m_temporary = std::make_unique<QTemporaryFile>(temporary_files::template_in(path_rules::directory(to)));
    QTemporaryFile& temporary = *copy.m_temporary;
    temporary.setAutoRemove(true);
    if (!temporary.open())
        return error_for(temporary.errorString(), from, to);
    temporary_files::mark_in_use(temporary);
    Sha256 hash;
    const auto error = copy_contents(source, hash, [&](const char* data, qint64 size) -> std::optional<QString> {
        while (size > 0) {
            const qint64 written = temporary.write(data, size);
            if (written <= 0)
                return temporary.errorString();
            data += written;
            size -= written;
        }
        return std::nullopt;
    });
    if (error)
        return error_for(*error, from, to);
    if (!temporary.flush())
        return error_for(temporary.errorString(), from, to);
    // Set when the group is flushed: a flush after them could move the access
    // time again.
    copy.m_accessed = source.access_time();
    copy.m_modified = source.modification_time();
    copy.m_permissions = source.permissions();
    copy.m_fingerprint.size = source.identity().size;
    copy.m_fingerprint.modified_ms = source.modification_time().toMSecsSinceEpoch();
    copy.m_fingerprint.sha256 = hash.result();
    return copy;
}

std::optional<FileOpError> make_durable(std::vector<StagedCopy*>& copies)
{
    for (StagedCopy* copy : copies) {
        QTemporaryFile& temporary = *copy->m_temporary;
        if (temporary.isOpen()) {
            const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(temporary.handle()));
            if (!FlushFileBuffers(handle))
                return error_for(regular_file::system_text(int(GetLastError())), copy->m_from, copy->m_to);
            if (!temporary.setFileTime(copy->m_accessed, QFileDevice::FileAccessTime)
                || !temporary.setFileTime(copy->m_modified, QFileDevice::FileModificationTime)
                || !temporary.setPermissions(copy->m_permissions))
                return error_for(temporary.errorString(), copy->m_from, copy->m_to);
            // Windows renames no file that is still open here.
            temporary.close();
        }
    }
    return std::nullopt;
}

std::optional<FileOpError> StagedCopy::land()
{
    // Qt's temporary-file engine keeps its handle, opened without delete sharing,
    // until the object is destroyed; a rename while it lives fails with a sharing
    // violation.
    const QString name = m_temporary->fileName();
    m_temporary->setAutoRemove(false);
    m_temporary.reset();
    if (auto error = rename_no_replace(name, m_to)) {
        error->message = error_for(regular_file::system_text(error->code), m_from, m_to).message;
        remove_temporary(name);
        return error;
    }
    return std::nullopt;
}

bool StagedCopy::can_land_elsewhere() const
{
    // Qt's temporary file is given up for the rename, and with it the way back.
    return false;
}

void StagedCopy::discard()
{
    if (!m_temporary)
        return;
    const QString name
        = m_temporary->isOpen() || QFile::exists(m_temporary->fileName()) ? m_temporary->fileName() : QString();
    m_temporary->setAutoRemove(false);
    m_temporary.reset();
    if (!name.isEmpty())
        remove_temporary(name);
}

void StagedCopy::remove_temporary(const QString& name)
{
    // A copy of a read-only document is read-only already; Windows deletes no
    // read-only file.
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(name);
}

#else

std::variant<StagedCopy, FileOpError> StagedCopy::write(const regular_file::Handle& source, const QString& to)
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
            return error_for(regular_file::system_text(errno), from, to, errno);
        copy.m_temporary = QFile::decodeName(name);
        temporary_files::mark_in_use(fd);
    }
    copy.m_fd = fd;

    Sha256 hash;
    const auto error
        = copy_contents(source, hash, [fd](const char* data, qint64 size) { return write_all(fd, data, size); });
    if (error)
        return error_for(*error, from, to);
    // One call each, straight from what the open source reported: no second look
    // at it, and no round trip through local time.
    const timespec times[2] = {to_timespec(source.accessed_ns()), to_timespec(source.modified_ns())};
    if (::fchmod(fd, mode_t(source.mode_bits() & 0777)) != 0 || ::futimens(fd, times) != 0)
        return error_for(regular_file::system_text(errno), from, to, errno);
    // The times as the target's file system keeps them, which may be coarser than
    // the source's.
    struct stat written
    {
    };
    if (::fstat(fd, &written) != 0)
        return error_for(regular_file::system_text(errno), from, to, errno);
    copy.m_device = quint64(written.st_dev);
    // A link or a rename to the final name keeps the inode: the landed file is
    // this one.
    copy.m_fingerprint.device = quint64(written.st_dev);
    copy.m_fingerprint.inode = quint64(written.st_ino);
    copy.m_fingerprint.size = qint64(written.st_size);
    copy.m_fingerprint.modified_ms = qint64(written.st_mtim.tv_sec) * 1000 + written.st_mtim.tv_nsec / 1000000;
    copy.m_fingerprint.sha256 = hash.result();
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
            return error_for(regular_file::system_text(errno), copies.front()->m_from, copies.front()->m_to, errno);
        return std::nullopt;
    }
    std::vector<quint64> flushed;
    for (StagedCopy* copy : copies) {
        if (std::find(flushed.begin(), flushed.end(), copy->m_device) != flushed.end())
            continue;
        if (::syncfs(copy->m_fd) != 0)
            return error_for(regular_file::system_text(errno), copy->m_from, copy->m_to, errno);
        flushed.push_back(copy->m_device);
    }
#else
    for (StagedCopy* copy : copies) {
        if (::fsync(copy->m_fd) != 0)
            return error_for(regular_file::system_text(errno), copy->m_from, copy->m_to, errno);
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
            return error_for(regular_file::system_text(code), m_from, m_to, code);
        }
        ::close(std::exchange(m_fd, -1));
        return std::nullopt;
    }
    if (auto error = rename_no_replace(m_temporary, m_to)) {
        error->message = error_for(regular_file::system_text(error->code), m_from, m_to).message;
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

#endif

} // namespace file_ops
