/*
 * Turns a system error code and the paths involved into a Failure. A code takes two independent
 * routes: one switch picks the kind that callers can branch on, another picks Chinese words, which
 * are joined to the system's own text. Both meet in system_failure, which passes them to
 * failure_for to build the message and path list. Errors found without a failed call can enter at
 * failure_for directly, with their own kind and text.
 */
#include "base/failure.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The Chinese words for the errors people meet most, put before the system's own text (which on
// an English system, or from the C library, is English).
QString common_words(int code)
{
#ifdef Q_OS_WIN
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("找不到文件或文件夹");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("没有访问权限");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("磁盘空间不足");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("磁盘为只读");
    case ERROR_FILENAME_EXCED_RANGE:
        return QStringLiteral("文件名或路径过长");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("文件正被其他程序使用");
    default:
        return {};
    }
#else
    switch (code) {
    case ENOENT:
        return QStringLiteral("找不到文件或文件夹");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有访问权限");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EROFS:
        return QStringLiteral("磁盘为只读");
    case ENAMETOOLONG:
        return QStringLiteral("文件名或路径过长");
    case ETXTBSY:
    case EBUSY:
        return QStringLiteral("文件正被其他程序使用");
    default:
        return {};
    }
#endif
}

QString own_text(int code)
{
#ifdef Q_OS_WIN
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the call stores a newly allocated pointer in `buffer`, hence the cast
    // of its address. IGNORE_INSERTS leaves placeholders such as %1 in the text, since no
    // arguments are passed for them.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr,
                   static_cast<DWORD>(code),
                   0,
                   reinterpret_cast<wchar_t*>(&buffer),
                   0,
                   nullptr);
    // The pointer stays null if the system has no text for the code, so code 9999 would then read
    // "error 9999". Trimming drops the line break that ends system messages.
    QString text = buffer ? QString::fromWCharArray(buffer).trimmed() : QStringLiteral("error %1").arg(code);
    LocalFree(buffer);
    return text;
#else
    return QString::fromLocal8Bit(std::strerror(code));
#endif
}

} // namespace

QString system_text(int code)
{
    const QString words = common_words(code);
    const QString text = own_text(code);
    // Both texts go into one arg() call, so a "%1" inside the system's text is not taken for a
    // placeholder.
    return words.isEmpty() ? text : QStringLiteral("%1（%2）").arg(words, text);
}

// Codes without a kind of their own, such as access denied or a full disk, become System; only the
// code and the words tell them apart.
Failure::Kind kind_of_system_code(int code)
{
#ifdef Q_OS_WIN
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Failure::Kind::Missing;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return Failure::Kind::NameTaken;
    case ERROR_NOT_SAME_DEVICE:
        return Failure::Kind::CrossDevice;
    default:
        return Failure::Kind::System;
    }
#else
    switch (code) {
    case ENOENT:
        return Failure::Kind::Missing;
    case EEXIST:
        return Failure::Kind::NameTaken;
    case EXDEV:
        return Failure::Kind::CrossDevice;
    default:
        return Failure::Kind::System;
    }
#endif
}

QString shown(const QString& path)
{
    return QString(path).replace(QChar(u'\0'), QStringLiteral("\\0"));
}

bool has_nul(const QString& path)
{
    return path.contains(QChar(u'\0'));
}

Failure failure_for(Failure::Kind kind, const QString& text, const QString& from, const QString& to, int code)
{
    Failure failure;
    failure.kind = kind;
    failure.code = code;
    // An empty `to` means there is no target. The message escapes NULs through shown(), while
    // `paths` keeps the texts unchanged for use as real paths.
    if (to.isEmpty()) {
        failure.message = QStringLiteral("%1: '%2'").arg(text, shown(from));
        failure.paths = QStringList {from};
    } else {
        failure.message = QStringLiteral("%1: '%2' -> '%3'").arg(text, shown(from), shown(to));
        failure.paths = QStringList {from, to};
    }
    return failure;
}

Failure system_failure(int code, const QString& from, const QString& to)
{
    // For example, ENOENT on "a.txt" gives kind Missing and a message that ends in ": 'a.txt'".
    return failure_for(kind_of_system_code(code), system_text(code), from, to, code);
}
