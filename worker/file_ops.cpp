#include "worker/file_ops.h"

#include "reader/path_rules.h"
#include "reader/regular_file.h"
#include "worker/staged_copy.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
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

// The system's own words for an error code, as the regular-file check words them.
using regular_file::system_text;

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
    std::variant<StagedCopy, FileOpError> staged = StagedCopy::write(source, to);
    if (auto* error = std::get_if<FileOpError>(&staged))
        return *error;
    StagedCopy& copy = std::get<StagedCopy>(staged);
    // Contents reach the disk before the name does, so a crash never leaves a short file behind it.
    std::vector<StagedCopy*> group {&copy};
    if (auto error = make_durable(group))
        return error;
    return copy.land();
}

} // namespace file_ops
