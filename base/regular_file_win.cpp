#include "base/regular_file.h"

#include "base/path_rules.h"

#include <QFile>

#include <iterator>
#include <string>
#include <windows.h>

// The Windows side of the regular-file gate: attributes and handles of Win32.
namespace regular_file {

namespace {

// Win32 calls get the extended-length form, so paths past MAX_PATH work as they do through Qt.
std::wstring native(const QString& path)
{
    return path_rules::long_path_form(path).toStdWString();
}

QDateTime to_date_time(const FILETIME& time)
{
    const quint64 ticks = (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime; // 100 ns since 1601
    constexpr qint64 EPOCH_DIFFERENCE_MS = 11644473600000LL;
    // In UTC: a local time would look up the time zone on every document.
    return QDateTime::fromMSecsSinceEpoch(qint64(ticks / 10000) - EPOCH_DIFFERENCE_MS, Qt::UTC);
}

Identity identity_of(const BY_HANDLE_FILE_INFORMATION& info)
{
    Identity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    identity.modified_ns
        = qint64((quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime) * 100;
    return identity;
}

// The "recall" attributes of cloud placeholders (Windows 10's cloud files); older headers lack them.
constexpr DWORD RECALL_ON_OPEN = 0x00040000;
constexpr DWORD RECALL_ON_DATA_ACCESS = 0x00400000;

// CreateFileW, tried again while another program holds the file for a moment.
HANDLE create_file(const QString& path, DWORD access, DWORD sharing, DWORD flags)
{
    const std::wstring name = native(path);
    for (int tries = 0;;) {
        HANDLE handle = CreateFileW(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE || !wait_out_hold(int(GetLastError()), tries))
            return handle;
    }
}

} // namespace

bool wait_out_hold(int code, int& tries)
{
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION)
        return false;
    // 50 + 100 + ... + 250 + 250 ms: a scan or an upload lets go within that, a program that
    // has the document open for editing does not.
    static const DWORD waits[] = {50, 100, 150, 200, 250, 250};
    if (tries >= int(std::size(waits)))
        return false;
    Sleep(waits[tries++]);
    SetLastError(DWORD(code));
    return true;
}

QString error_text(int code)
{
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        return QStringLiteral("文件正被其他程序使用");
    return system_text(code);
}

bool has_online_only_attributes(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return false;
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (RECALL_ON_OPEN | RECALL_ON_DATA_ACCESS | FILE_ATTRIBUTE_OFFLINE));
}

bool is_own_name_in_other_case(const Handle& file, const QString& path)
{
    const QString name = path_rules::file_name(path);
    const QString own = path_rules::file_name(file.path());
    if (name == own || name.compare(own, Qt::CaseInsensitive) != 0)
        return false;
    const std::optional<Identity> there = identity_at(path, false);
    if (!there || !there->same_file(file.identity()))
        return false;
    // A second link to the file in another folder is not its own name.
    const std::optional<Identity> folder = identity_at(path_rules::directory(path), true);
    const std::optional<Identity> own_folder = identity_at(path_rules::directory(file.path()), true);
    return folder && own_folder && folder->same_file(*own_folder);
}

bool is_regular(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return false;
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_unencodable(const QString& name)
{
    // Names are UTF-16 as they stand; only a NUL cannot be part of one.
    return name.contains(QChar(u'\0'));
}

std::optional<Special> special_kind(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Special {QStringLiteral("目录"), true};
    return std::nullopt;
}

std::variant<Handle, OpenFailure> Handle::open(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return open_failure(OpenFailure::Kind::System, 0, QStringLiteral("路径中含有空字符"), path);
    // The access time is taken before the open: opening may move it (Wine does).
    WIN32_FILE_ATTRIBUTE_DATA before {};
    if (!GetFileAttributesExW(native(path).c_str(), GetFileExInfoStandard, &before)) {
        const int code = int(GetLastError());
        const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return open_failure(
            missing ? OpenFailure::Kind::Missing : OpenFailure::Kind::System, code, system_text(code), path);
    }
    if (before.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return not_regular_failure(QStringLiteral("目录"), path);
    // Sharing reads and deletion, not writes: nobody rewrites the document while it is held, and
    // it can still be renamed in place.
    HANDLE handle = create_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) {
        const int code = int(GetLastError());
        return open_failure(OpenFailure::Kind::System, code, error_text(code), path);
    }
    Handle opened;
    opened.m_path = path;
    opened.m_handle = handle;
    // Device names such as CON or COM1 open as character devices, named pipes as pipes.
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        const QString kind = type == FILE_TYPE_PIPE ? QStringLiteral("命名管道") : QStringLiteral("字符设备");
        return not_regular_failure(kind, path);
    }
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(handle, &info)) {
        const int code = int(GetLastError());
        return open_failure(OpenFailure::Kind::System, code, system_text(code), path);
    }
    opened.m_identity = identity_of(info);
    opened.m_accessed = to_date_time(before.ftLastAccessTime);
    opened.m_accessed_ns
        = qint64((quint64(before.ftLastAccessTime.dwHighDateTime) << 32) | before.ftLastAccessTime.dwLowDateTime) * 100;
    opened.m_modified = to_date_time(info.ftLastWriteTime);
    // From the attributes already read: asking Qt opens the file again, which fails on some
    // volumes while it is held (it answered 0, and a copy cannot be given no permissions).
    // Windows keeps only the read-only attribute, which is what Qt reports too.
    QFileDevice::Permissions permissions
        = QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!(before.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        permissions
            |= QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    opened.m_permissions = permissions;
    return opened;
}

qint64 Handle::read_at(qint64 offset, char* data, qint64 size, int& error) const
{
    OVERLAPPED position {};
    position.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    position.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD got = 0;
    const DWORD wanted = DWORD(std::min<qint64>(size, 1 << 30));
    // A range another program has locked for a moment is read once it lets go.
    for (int tries = 0;;) {
        if (ReadFile(m_handle, data, wanted, &got, &position))
            return qint64(got);
        error = int(GetLastError());
        if (error == ERROR_HANDLE_EOF)
            return 0;
        if (!wait_out_hold(error, tries))
            return -1;
    }
}

std::optional<QString> Handle::changed_since_open() const
{
    BY_HANDLE_FILE_INFORMATION now {};
    if (!GetFileInformationByHandle(m_handle, &now) || identity_of(now) != m_identity)
        return QStringLiteral("文件在处理期间被改动: '%1'").arg(shown(m_path));
    HANDLE current = create_file(
        m_path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL);
    BY_HANDLE_FILE_INFORMATION there {};
    const bool same = current != INVALID_HANDLE_VALUE && GetFileInformationByHandle(current, &there)
        && identity_of(there) == m_identity;
    if (current != INVALID_HANDLE_VALUE)
        CloseHandle(current);
    if (!same)
        return QStringLiteral("文件在处理期间被替换: '%1'").arg(shown(m_path));
    return std::nullopt;
}

std::optional<Identity> Handle::current_identity() const
{
    BY_HANDLE_FILE_INFORMATION now {};
    if (!GetFileInformationByHandle(m_handle, &now))
        return std::nullopt;
    return identity_of(now);
}

std::optional<Identity> identity_at(const QString& path, bool follow_links)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    // Attributes only, with backup semantics so a directory opens too; a device is never read.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle
        = create_file(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, flags);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool read = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!read)
        return std::nullopt;
    return identity_of(info);
}

void Handle::close()
{
    if (m_handle)
        CloseHandle(m_handle);
    m_handle = nullptr;
}

Handle::Handle(Handle&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_identity(other.m_identity)
    , m_accessed(other.m_accessed)
    , m_modified(other.m_modified)
    , m_permissions(other.m_permissions)
    , m_accessed_ns(other.m_accessed_ns)
    , m_mode_bits(other.m_mode_bits)
    , m_handle(other.m_handle)
{
    other.m_handle = nullptr;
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
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

} // namespace regular_file
