#include "worker/temporary_files.h"

#include "base/path_rules.h"
#include "worker/file_ops.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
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
const QString RANDOM_PART = QStringLiteral("XXXXXX");
constexpr int NONCE_BYTES = 8;
constexpr int TAG_BYTES = 8;
constexpr int KEY_BYTES = 32;

QByteArray random_bytes(int count)
{
    std::vector<quint32> words(size_t(count + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), count);
}

QByteArray tag_for(const QByteArray& key, const QByteArray& nonce)
{
    return QMessageAuthenticationCode::hash(nonce, key, QCryptographicHash::Sha256).left(TAG_BYTES).toHex();
}

bool is_lower_hex(QStringView text)
{
    return std::all_of(
        text.begin(), text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

bool is_letter_or_digit(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

// ".corvanel-" nonce "-" tag "-" XXXXXX ".part", the tag checked under `key`.
bool carries_tag(const QString& name, const QByteArray& key)
{
    const int nonce_at = PREFIX.size();
    const int tag_at = nonce_at + 2 * NONCE_BYTES + 1;
    const int random_at = tag_at + 2 * TAG_BYTES + 1;
    if (name.size() != random_at + RANDOM_PART.size() + SUFFIX.size() || !name.startsWith(PREFIX)
        || !name.endsWith(SUFFIX) || name.at(tag_at - 1) != u'-' || name.at(random_at - 1) != u'-')
        return false;
    const QStringView view(name);
    const QStringView nonce = view.mid(nonce_at, 2 * NONCE_BYTES);
    const QStringView tag = view.mid(tag_at, 2 * TAG_BYTES);
    // Strictly: QByteArray::fromHex would skip what is not a digit and accept another name.
    if (!is_lower_hex(nonce) || !is_lower_hex(tag) || !is_letter_or_digit(view.mid(random_at, RANDOM_PART.size())))
        return false;
    return tag == QLatin1String(tag_for(key, QByteArray::fromHex(nonce.toLatin1())));
}

// The key, read once for the process. One that is missing may still be made; one that exists
// but cannot be used is left as it is, and this process proves nothing.
struct Key
{
    enum class State { Unread, Missing, Unusable, Usable };
    State state = State::Unread;
    QByteArray bytes;
};

struct KeyStore
{
    std::mutex mutex;
    QString file; // empty: the default
    Key key;
};

KeyStore& key_store()
{
    static KeyStore store;
    return store;
}

QString default_key_file()
{
    // Without a name the data location is the shared folder above every program's own.
    if (QCoreApplication::applicationName().isEmpty())
        return {};
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("temporary-files.key"));
}

Key read_key(const QString& path)
{
    if (path.isEmpty())
        return {Key::State::Unusable, {}};
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {Key::State::Missing, {}};
    // Not even opened unless a regular file: a FIFO would block here.
    if (!info.isFile())
        return {Key::State::Unusable, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Key::State::Unusable, {}};
    const QByteArray bytes = file.read(KEY_BYTES + 1);
    if (bytes.size() != KEY_BYTES)
        return {Key::State::Unusable, {}};
    return {Key::State::Usable, bytes};
}

bool sync_to_disk(QFileDevice& file)
{
#ifdef Q_OS_WIN
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
#else
    return ::fsync(file.handle()) == 0;
#endif
}

Key make_key(const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {Key::State::Unusable, {}};
    const QByteArray bytes = random_bytes(KEY_BYTES);
    QString written;
    {
        // Owner-only from the start, and on disk whole before it gets the key's name: a crash
        // leaves either no key or a complete one.
        QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
        if (!temporary.open() || !temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || temporary.write(bytes) != KEY_BYTES || !temporary.flush() || !sync_to_disk(temporary))
            return {Key::State::Unusable, {}};
        temporary.setAutoRemove(false);
        written = temporary.fileName();
        // Destroyed here: on Windows the engine's handle would refuse the rename.
    }
    // Never over a key made meanwhile by another run, which may be naming temporaries with it.
    if (file_ops::rename_no_replace(written, path)) {
        QFile::remove(written);
        const Key there = read_key(path);
        return there.state == Key::State::Usable ? there : Key {Key::State::Unusable, {}};
    }
    return {Key::State::Usable, bytes};
}

std::optional<QByteArray> current_key(bool make_if_missing)
{
    KeyStore& store = key_store();
    const std::lock_guard<std::mutex> lock(store.mutex);
    // A missing key is looked for again: another run may have made one since.
    if (store.key.state == Key::State::Unread || store.key.state == Key::State::Missing) {
        const QString path = store.file.isEmpty() ? default_key_file() : store.file;
        store.key = read_key(path);
        if (store.key.state == Key::State::Missing && make_if_missing)
            store.key = make_key(path);
    }
    if (store.key.state != Key::State::Usable)
        return std::nullopt;
    return store.key.bytes;
}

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
    const std::optional<QByteArray> key = current_key(true);
    const QByteArray nonce = random_bytes(NONCE_BYTES);
    // Without a key the tag is random, and no key proves the name.
    const QByteArray tag = key ? tag_for(*key, nonce) : random_bytes(TAG_BYTES).toHex();
    return path_rules::join(
        dir, PREFIX + QLatin1String(nonce.toHex()) + u'-' + QLatin1String(tag) + u'-' + RANDOM_PART + SUFFIX);
}

bool is_ours(const QString& name)
{
    const std::optional<QByteArray> key = current_key(false);
    return key && carries_tag(name, *key);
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
    const std::optional<QByteArray> key = current_key(false);
    if (!key)
        return removed;
    for (const QString& name : names_like_ours(dir)) {
        if (!carries_tag(name, *key))
            continue;
        const QString path = path_rules::join(dir, name);
        if (remove_if_left_over(path, run_started))
            removed << path;
    }
    return removed;
}

void use_key_file(const QString& path)
{
    KeyStore& store = key_store();
    const std::lock_guard<std::mutex> lock(store.mutex);
    store.file = path;
    store.key = {};
}

} // namespace temporary_files
