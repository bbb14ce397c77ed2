#include "worker/file_ops.h"

#include "reader/path_rules.h"
#include "reader/regular_file.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#include <string>
#include <windows.h>
#else
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace file_ops {

namespace {

QString system_text(int code)
{
#ifdef Q_OS_WIN
    wchar_t* buffer = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr,
                   static_cast<DWORD>(code),
                   0,
                   reinterpret_cast<wchar_t*>(&buffer),
                   0,
                   nullptr);
    QString text = buffer ? QString::fromWCharArray(buffer).trimmed() : QStringLiteral("error %1").arg(code);
    LocalFree(buffer);
    return text;
#else
    return QString::fromLocal8Bit(std::strerror(code));
#endif
}

FileOpError error_for(const QString& text, const QString& from, const QString& to)
{
    return {0, QStringLiteral("%1: '%2' -> '%3'").arg(text, regular_file::shown(from), regular_file::shown(to))};
}

FileOpError error_for(int code, const QString& from, const QString& to)
{
    FileOpError error = error_for(system_text(code), from, to);
    error.code = code;
    return error;
}

bool has_nul(const QString& path)
{
    return path.contains(QChar(u'\0'));
}

#ifdef Q_OS_WIN
// Direct Win32 calls get the extended-length form, so paths past MAX_PATH work as they do
// through Qt; that form takes no "." or ".." and no forward slashes, so the path is cleaned first.
std::wstring win32_path(const QString& path)
{
    return path_rules::long_path_form(path).toStdWString();
}
#endif

// Writes all of `data`, retrying short writes, so a failure always carries the system's own
// reason (a full disk, a file-size limit) instead of a count that came up short.
std::optional<QString> write_all(QFileDevice& file, const char* data, qint64 size)
{
#ifdef Q_OS_WIN
    while (size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0)
            return file.errorString();
        data += written;
        size -= written;
    }
    return std::nullopt;
#else
    while (size > 0) {
        const ssize_t written = ::write(file.handle(), data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return system_text(errno);
        }
        data += written;
        size -= written;
    }
    return std::nullopt;
#endif
}

// Copies the source's bytes as they were when it was opened: never more than the size seen
// then, and a source that shrank or changed meanwhile fails the copy.
std::optional<QString> copy_contents(const regular_file::Handle& source, QFileDevice& target)
{
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    const qint64 size = source.identity().size;
    qint64 offset = 0;
    while (offset < size) {
        int code = 0;
        const qint64 got = source.read_at(offset, buffer.data(), std::min<qint64>(buffer.size(), size - offset), code);
        if (got < 0)
            return system_text(code);
        if (got == 0)
            return QStringLiteral("源文件在复制期间变短了");
        if (auto error = write_all(target, buffer.constData(), got))
            return error;
        offset += got;
    }
    if (!target.flush())
        return target.errorString();
    if (auto changed = source.changed_since_open())
        return changed;
    return std::nullopt;
}

} // namespace

void ignore_file_size_signal()
{
#ifndef Q_OS_WIN
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool name_taken(const QString& path)
{
    // A path with a NUL names nothing; the file operation then refuses it with a message.
    if (has_nul(path))
        return false;
#ifdef Q_OS_WIN
    return GetFileAttributesW(win32_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat entry
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0;
#endif
}

std::optional<FileOpError> rename_no_replace(const QString& from, const QString& to)
{
    // A NUL would silently cut the path short at the system boundary.
    if (has_nul(from) || has_nul(to))
        return error_for(QStringLiteral("路径中含有空字符"), from, to);
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    const std::wstring source = win32_path(from);
    const std::wstring target = win32_path(to);
    if (!MoveFileExW(source.c_str(), target.c_str(), 0))
        return error_for(static_cast<int>(GetLastError()), from, to);
    return std::nullopt;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS && code != ENOTSUP)
        return error_for(code, from, to);
    // The file system cannot rename without replacing: a hard link fails on an existing target.
    if (::link(source.constData(), target.constData()) != 0)
        return error_for(errno, from, to);
    if (::unlink(source.constData()) != 0) {
        const int unlink_code = errno;
        ::unlink(target.constData());
        return error_for(unlink_code, from, to);
    }
    return std::nullopt;
#endif
}

std::optional<FileOpError> copy_no_replace(const QString& from, const QString& to)
{
    if (has_nul(from) || has_nul(to))
        return error_for(QStringLiteral("路径中含有空字符"), from, to);
    std::variant<regular_file::Handle, regular_file::OpenFailure> opened = regular_file::Handle::open(from);
    if (const auto* failure = std::get_if<regular_file::OpenFailure>(&opened)) {
        FileOpError error = error_for(failure->message, from, to);
        error.code = failure->code;
        return error;
    }
    return copy_no_replace(std::get<regular_file::Handle>(opened), to);
}

std::optional<FileOpError> copy_no_replace(const regular_file::Handle& source, const QString& to)
{
    const QString& from = source.path();
    if (has_nul(from) || has_nul(to))
        return error_for(QStringLiteral("路径中含有空字符"), from, to);

    // The temporary lies beside the target, so the final step is a rename within one directory.
    auto holder = std::make_unique<QTemporaryFile>(
        path_rules::join(path_rules::directory(to), QStringLiteral(".corvanel-XXXXXX.part")));
    QTemporaryFile& temporary = *holder;
    temporary.setAutoRemove(true);
    if (!temporary.open())
        return error_for(temporary.errorString(), from, to);

    if (auto error = copy_contents(source, temporary))
        return error_for(*error, from, to);
        // Contents reach the disk before the name does, so a crash never leaves a short file behind it.
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(temporary.handle()))))
        return error_for(static_cast<int>(GetLastError()), from, to);
#else
    if (::fsync(temporary.handle()) != 0)
        return error_for(errno, from, to);
#endif
    if (!temporary.setFileTime(source.access_time(), QFileDevice::FileAccessTime)
        || !temporary.setFileTime(source.modification_time(), QFileDevice::FileModificationTime))
        return error_for(temporary.errorString(), from, to);
    if (!temporary.setPermissions(source.permissions()))
        return error_for(temporary.errorString(), from, to);
    // On Windows the temporary-file engine keeps its handle, opened without delete sharing, until
    // the object is destroyed; a rename while it is open fails with a sharing violation.
    const QString temporary_name = temporary.fileName();
    temporary.setAutoRemove(false);
    holder.reset();

    if (auto error = rename_no_replace(temporary_name, to)) {
        // A read-only copy cannot be deleted on Windows until it is writable again.
        QFile::setPermissions(temporary_name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(temporary_name);
        error->message = error_for(system_text(error->code), from, to).message;
        return error;
    }
    return std::nullopt;
}

} // namespace file_ops
