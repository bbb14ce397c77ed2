#include "worker/temporary_files.h"

#include "reader/path_rules.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace temporary_files {
namespace {

const QString PREFIX = QStringLiteral(".corvanel-");
const QString SUFFIX = QStringLiteral(".part");

#ifndef Q_OS_WIN

// An open-file-description lock: unlike a classic POSIX lock it is not the process's, so even
// this process's own cleanup is refused while one of its copies writes. Falls back to flock where
// the kernel lacks them.
bool lock(int fd, short type)
{
    struct flock range
    {
    };
    range.l_type = type;
    range.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    return ::flock(fd, (type == F_WRLCK ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

bool remove_if_left_over(const QString& path, const QDateTime& run_started)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat info
    {
    };
    struct stat entry
    {
    };
    // The status-change time, which no copy can set back: the time of its last write.
    const auto changed_ms = [&info] { return qint64(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1000000; };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && changed_ms() <= run_started.toMSecsSinceEpoch()
        && lock(fd, F_RDLCK) && ::lstat(name.constData(), &entry) == 0 && entry.st_dev == info.st_dev
        && entry.st_ino == info.st_ino)
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

#else

qint64 to_msecs(const LARGE_INTEGER& time)
{
    constexpr qint64 EPOCH_DIFFERENCE_MS = 11644473600000LL;
    return qint64(time.QuadPart / 10000) - EPOCH_DIFFERENCE_MS;
}

bool remove_if_left_over(const QString& path, const QDateTime& run_started)
{
    // No sharing at all: refused while anyone, a copy of ours included, has the file open.
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                                DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                0,
                                nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool removed = false;
    FILE_BASIC_INFO basic {};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && !(basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        && to_msecs(basic.ChangeTime) <= run_started.toMSecsSinceEpoch()) {
        // A copy of a read-only document is read-only; deletion needs the attribute gone.
        if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
            basic.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
            if (basic.FileAttributes == 0)
                basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
        }
        FILE_DISPOSITION_INFO disposition {};
        disposition.DeleteFile = TRUE;
        removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(handle);
    return removed;
}

#endif

// The names in `dir` that may be temporaries of ours; the caller checks each one further.
QStringList names_like_ours(const QString& dir)
{
#ifdef Q_OS_WIN
    return QDir(dir).entryList({PREFIX + QLatin1Char('*') + SUFFIX},
                               QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
#else
    // Read straight from the directory and matched on the bytes: an output folder holding
    // thousands of documents is listed at every run, and through QDir each entry became a
    // QFileInfo and a wildcard match first.
    QStringList names;
    DIR* listing = ::opendir(QFile::encodeName(dir).constData());
    if (!listing)
        return names;
    const QByteArray prefix = PREFIX.toLatin1();
    const QByteArray suffix = SUFFIX.toLatin1();
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_type == DT_DIR || entry->d_type == DT_LNK)
            continue;
        const QByteArray name = QByteArray::fromRawData(entry->d_name, int(std::strlen(entry->d_name)));
        if (name.startsWith(prefix) && name.endsWith(suffix))
            names << QFile::decodeName(name);
    }
    ::closedir(listing);
    return names;
#endif
}

} // namespace

QString template_in(const QString& dir)
{
    return path_rules::join(dir, PREFIX + QStringLiteral("XXXXXX") + SUFFIX);
}

bool is_ours(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.corvanel-[A-Za-z0-9]{6}\\.part$"));
    return pattern.match(name).hasMatch();
}

void mark_in_use(QFileDevice& temporary)
{
#ifdef Q_OS_WIN
    Q_UNUSED(temporary);
#else
    // Where the file system has no locks the mark is missing, and cleanup then leaves the file.
    lock(temporary.handle(), F_WRLCK);
#endif
}

#ifndef Q_OS_WIN
void mark_in_use(int fd)
{
    lock(fd, F_WRLCK);
}
#endif

QStringList remove_leftovers(const QString& dir, const QDateTime& run_started)
{
    QStringList removed;
    if (dir.isEmpty() || dir.contains(QChar(u'\0')))
        return removed;
    for (const QString& name : names_like_ours(dir)) {
        if (!is_ours(name))
            continue;
        const QString path = path_rules::join(dir, name);
        if (remove_if_left_over(path, run_started))
            removed << path;
    }
    return removed;
}

} // namespace temporary_files
