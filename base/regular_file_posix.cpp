#include "base/regular_file.h"

#include <QFile>
#include <QStringView>
#include <QTextCodec>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The POSIX side of the regular-file gate: stat, open without blocking, pread.
namespace regular_file {

namespace {

// IANA's number for UTF-8, as QTextCodec::mibEnum gives it.
constexpr int UTF8_MIB = 106;

QDateTime to_date_time(const timespec& time)
{
    // In UTC: a local time would look up the time zone on every document.
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000, Qt::UTC);
}

Identity identity_of(const struct stat& info)
{
    Identity identity;
    identity.device = quint64(info.st_dev);
    identity.inode = quint64(info.st_ino);
    identity.size = qint64(info.st_size);
    identity.modified_ns = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

QFileDevice::Permissions permissions_of(mode_t mode)
{
    struct Bit
    {
        mode_t mode;
        QFileDevice::Permission permission;
    };
    static const Bit bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner},
        {S_IWUSR, QFileDevice::WriteOwner},
        {S_IXUSR, QFileDevice::ExeOwner},
        {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},
        {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther},
        {S_IWOTH, QFileDevice::WriteOther},
        {S_IXOTH, QFileDevice::ExeOther},
    };
    QFileDevice::Permissions permissions;
    for (const Bit& bit : bits) {
        if (mode & bit.mode)
            permissions |= bit.permission;
    }
    return permissions;
}

QString kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("目录");
    if (S_ISFIFO(mode))
        return QStringLiteral("命名管道");
    if (S_ISCHR(mode))
        return QStringLiteral("字符设备");
    if (S_ISBLK(mode))
        return QStringLiteral("块设备");
    if (S_ISSOCK(mode))
        return QStringLiteral("套接字");
    return QStringLiteral("特殊文件");
}

Special special_of(mode_t mode)
{
    return {kind_of(mode), S_ISDIR(mode)};
}

} // namespace

bool is_regular(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return false;
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_unencodable(const QString& name)
{
    // UTF-8, the usual file-name encoding, holds every well-formed UTF-16 text but a NUL (which
    // ends a name at the system boundary, and so does not come back): no need to encode and
    // decode the name to know.
    if (QTextCodec::codecForLocale()->mibEnum() == UTF8_MIB)
        return name.contains(QChar(u'\0')) || !QStringView(name).isValidUtf16();
    return QFile::decodeName(QFile::encodeName(name)) != name;
}

namespace {

// What `entry`, the lstat of `name`, is when it is not a regular file; links are followed.
std::optional<Special> special_kind_of(const QByteArray& name, const struct stat& entry)
{
    if (!S_ISLNK(entry.st_mode))
        return S_ISREG(entry.st_mode) ? std::nullopt : std::optional<Special>(special_of(entry.st_mode));
    struct stat target
    {
    };
    if (::stat(name.constData(), &target) != 0)
        return Special {errno == ELOOP ? QStringLiteral("循环的符号链接") : QStringLiteral("指向不存在目标的符号链接")};
    return S_ISREG(target.st_mode) ? std::nullopt : std::optional<Special>(special_of(target.st_mode));
}

} // namespace

std::optional<Special> special_kind(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    struct stat entry
    {
    };
    if (::lstat(name.constData(), &entry) != 0)
        return std::nullopt;
    return special_kind_of(name, entry);
}

std::variant<Handle, OpenFailure> Handle::open(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return open_failure(OpenFailure::Kind::System, 0, QStringLiteral("路径中含有空字符"), path);
    const QByteArray name = QFile::encodeName(path);
    struct stat entry
    {
    };
    if (::lstat(name.constData(), &entry) != 0) {
        const int code = errno;
        // A name that was not valid in the file-name encoding arrives with U+FFFD in its place
        // and so names nothing; say that rather than that the file is missing.
        if (code == ENOENT && (path.contains(QChar(0xFFFD)) || is_unencodable(path)))
            return open_failure(
                OpenFailure::Kind::Unencodable, code, QStringLiteral("文件名含有无法用系统文件名编码表示的字符"), path);
        return open_failure(
            code == ENOENT ? OpenFailure::Kind::Missing : OpenFailure::Kind::System, code, system_text(code), path);
    }
    // Decided before opening: opening a device can itself have effects.
    if (const std::optional<Special> special = special_kind_of(name, entry))
        return not_regular_failure(special->words, path);

    // Without O_NONBLOCK a FIFO swapped in after the check would block the open for ever.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        return open_failure(OpenFailure::Kind::System, code, system_text(code), path);
    }
    Handle opened;
    opened.m_path = path;
    opened.m_fd = fd;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        return open_failure(OpenFailure::Kind::System, code, system_text(code), path);
    }
    if (!S_ISREG(info.st_mode))
        return not_regular_failure(kind_of(info.st_mode), path);
    // O_NONBLOCK stays: it only mattered for the open, and reads of a regular file ignore it.
    opened.m_identity = identity_of(info);
    opened.m_accessed = to_date_time(info.st_atim);
    opened.m_accessed_ns = qint64(info.st_atim.tv_sec) * 1000000000 + info.st_atim.tv_nsec;
    opened.m_mode_bits = unsigned(info.st_mode & 07777);
    opened.m_modified = to_date_time(info.st_mtim);
    opened.m_permissions = permissions_of(info.st_mode);
    return opened;
}

qint64 Handle::read_at(qint64 offset, char* data, qint64 size, int& error) const
{
    for (;;) {
        const ssize_t got = ::pread(m_fd, data, size_t(size), off_t(offset));
        if (got >= 0)
            return qint64(got);
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

std::optional<QString> Handle::changed_since_open() const
{
    // One look by name covers both: while the name leads to the opened file, what it shows is
    // what the open handle would show.
    struct stat there
    {
    };
    if (::stat(QFile::encodeName(m_path).constData(), &there) != 0)
        return QStringLiteral("文件在处理期间被替换: '%1'").arg(shown(m_path));
    const Identity now = identity_of(there);
    if (now.device != m_identity.device || now.inode != m_identity.inode)
        return QStringLiteral("文件在处理期间被替换: '%1'").arg(shown(m_path));
    if (now != m_identity)
        return QStringLiteral("文件在处理期间被改动: '%1'").arg(shown(m_path));
    return std::nullopt;
}

std::optional<Identity> Handle::current_identity() const
{
    struct stat now
    {
    };
    if (::fstat(m_fd, &now) != 0)
        return std::nullopt;
    return identity_of(now);
}

std::optional<Identity> identity_at(const QString& path, bool follow_links)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    struct stat info
    {
    };
    const QByteArray name = QFile::encodeName(path);
    if ((follow_links ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0)
        return std::nullopt;
    return identity_of(info);
}

void Handle::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Handle::Handle(Handle&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_identity(other.m_identity)
    , m_accessed(other.m_accessed)
    , m_modified(other.m_modified)
    , m_permissions(other.m_permissions)
    , m_accessed_ns(other.m_accessed_ns)
    , m_mode_bits(other.m_mode_bits)
    , m_fd(other.m_fd)
{
    other.m_fd = -1;
}

Handle& Handle::operator=(Handle&& other) noexcept
{
    if (this != &other) {
        close();
        m_path = std::move(other.m_path);
        m_identity = other.m_identity;
        m_accessed = other.m_accessed;
        m_modified = other.m_modified;
        m_permissions = other.m_permissions;
        m_accessed_ns = other.m_accessed_ns;
        m_mode_bits = other.m_mode_bits;
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

} // namespace regular_file
