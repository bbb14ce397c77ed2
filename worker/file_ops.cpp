#include "worker/file_ops.h"

#include "reader/path_rules.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#include <string>
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace file_ops {

QString long_path_form(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("//?/")))
        return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    if (native.startsWith(QLatin1String("\\\\")))
        return QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    return QStringLiteral("\\\\?\\") + native;
}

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

// A NUL is shown as "\0" so the message stays one readable line.
QString shown(const QString& path)
{
    return QString(path).replace(QChar(u'\0'), QStringLiteral("\\0"));
}

FileOpError error_for(const QString& text, const QString& from, const QString& to)
{
    return {0, QStringLiteral("%1: '%2' -> '%3'").arg(text, shown(from), shown(to))};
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
    return long_path_form(path).toStdWString();
}
#endif

} // namespace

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

    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return error_for(source.errorString(), from, to);
    const QFileInfo source_info(from);
    if (source_info.isDir())
        return error_for(system_text(EISDIR), from, to);
    // Taken before reading: the read itself may move the source's access time.
    const QDateTime accessed = source_info.fileTime(QFileDevice::FileAccessTime);
    const QDateTime modified = source_info.fileTime(QFileDevice::FileModificationTime);

    // The temporary lies beside the target, so the final step is a rename within one directory.
    auto holder = std::make_unique<QTemporaryFile>(
        path_rules::join(path_rules::directory(to), QStringLiteral(".corvanel-XXXXXX.part")));
    QTemporaryFile& temporary = *holder;
    temporary.setAutoRemove(true);
    if (!temporary.open())
        return error_for(temporary.errorString(), from, to);

    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        if (got < 0)
            return error_for(source.errorString(), from, to);
        if (got == 0)
            break;
        if (temporary.write(buffer.constData(), got) != got)
            return error_for(temporary.errorString(), from, to);
    }
    if (!temporary.flush())
        return error_for(temporary.errorString(), from, to);
    // Contents reach the disk before the name does, so a crash never leaves a short file behind it.
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(temporary.handle()))))
        return error_for(static_cast<int>(GetLastError()), from, to);
#else
    if (::fsync(temporary.handle()) != 0)
        return error_for(errno, from, to);
#endif
    if (!temporary.setFileTime(accessed, QFileDevice::FileAccessTime)
        || !temporary.setFileTime(modified, QFileDevice::FileModificationTime))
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
