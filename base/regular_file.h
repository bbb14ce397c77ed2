#pragma once

#include "base/failure.h"

#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The one gate every document passes before it is read or copied: only a regular file (links
// followed) is opened, without blocking, and a FIFO, device, socket, directory or dangling link
// is named for what it is instead. The open handle then stays with the document, so what is
// copied is the file that was checked, and never more of it than its size at the check.
namespace regular_file {

// What identifies one state of a file: a file replaced, grown, shrunk or rewritten compares unequal.
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified_ns = 0;

    bool operator==(const Identity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size && modified_ns == other.modified_ns;
    }
    bool operator!=(const Identity& other) const { return !(*this == other); }
    // The same file, whatever has happened to its contents.
    bool same_file(const Identity& other) const { return device == other.device && inode == other.inode; }
};

// Why a path could not be opened as a regular file: Missing, NotRegular, Unencodable or System.
using OpenFailure = Failure;

struct Special
{
    QString words; // what it is, for the person: "目录", "命名管道", ...
    bool directory = false;
};

// What is at `path` when it is not a regular file, or nullopt for a regular file or for nothing.
// Never opens the path.
std::optional<Special> special_kind(const QString& path);

// True when `path` names a regular file, links followed: what the folder scan lists.
bool is_regular(const QString& path);

// The message for a path that names something other than a regular file.
QString not_regular_message(const QString& kind, const QString& path);
// The failure for such a path, and for any other failed open (the text, then the path).
Failure not_regular_failure(const QString& kind, const QString& path);
Failure open_failure(Failure::Kind kind, int code, const QString& text, const QString& path);

// True when the system cannot name `name` as written: a file name that was not valid in the
// file-name encoding reaches us with U+FFFD in its place, and some texts have no encoding at all.
bool is_unencodable(const QString& name);

// The identity of what stands at `path` now, the entry itself or, with `follow_links`, what a
// link there leads to; nothing when there is nothing (or it cannot be looked at). Never opens a
// device for reading.
std::optional<Identity> identity_at(const QString& path, bool follow_links);

// Whether the file at `path` is a placeholder whose contents live elsewhere (a cloud file not yet
// downloaded, an offline file): reading it, or on some systems opening it, would fetch it first.
// Only its attributes are looked at; never true off Windows, except through the test seam below.
bool is_online_only(const QString& path);
// The attributes alone, without the test seam.
bool has_online_only_attributes(const QString& path);

namespace testing {
// Paths, written exactly as they will be asked about, that is_online_only() answers true for, in
// this process only: how tests give a file the attributes only a sync program can give.
void treat_as_online_only(const QStringList& paths);
} // namespace testing

class Handle;

// Whether `path` names the very file `file` holds open, in its own folder, under a name that
// differs from the file's only in letter case: on Windows that is the file's own name, and taking
// it changes only the case. Always false where names differ by case.
bool is_own_name_in_other_case(const Handle& file, const QString& path);

#ifdef Q_OS_WIN
// Antivirus and sync programs hold a file for a fraction of a second (a sharing or lock
// violation). True, after a wait, while the failed call that set `code` is worth another try;
// `tries` counts the waits, which add up to about a second.
bool wait_out_hold(int code, int& tries);
// The words for a failed Win32 call: a hold that outlasted the waits is named for what it is.
QString error_text(int code);
#endif

class Handle
{
public:
    Handle(Handle&& other) noexcept;
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle();

    // Opens `path` for reading if, and only if, it is a regular file.
    static std::variant<Handle, OpenFailure> open(const QString& path);

    const QString& path() const { return m_path; }
    const Identity& identity() const { return m_identity; }
    QDateTime access_time() const { return m_accessed; }
    QDateTime modification_time() const { return m_modified; }
    QFileDevice::Permissions permissions() const { return m_permissions; }
    // The same moments to the nanosecond, in the system's own epoch (1970 UTC, 1601 on Windows).
    qint64 accessed_ns() const { return m_accessed_ns; }
    qint64 modified_ns() const { return m_identity.modified_ns; }
    // The permission bits as the system gives them (0777 and the like); 0 on Windows.
    unsigned mode_bits() const { return m_mode_bits; }

    // Reads up to `size` bytes at `offset` without moving any shared position; returns the number
    // read (0 at the end of the file) or -1 with `error` set to the system's error code.
    qint64 read_at(qint64 offset, char* data, qint64 size, int& error) const;

    // Nothing when the open file is unchanged and `path()` still names it; otherwise a message.
    std::optional<QString> changed_since_open() const;
    // The open file's identity as it is now, wherever its name is by then.
    std::optional<Identity> current_identity() const;

    // The system's handle of the open file, for operations that must act on this very file
    // rather than on whatever its path names by then. Owned by the Handle.
#ifdef Q_OS_WIN
    void* native_handle() const
    {
        return m_handle;
    }
#else
    int native_handle() const
    {
        return m_fd;
    }
#endif

private:
    Handle() = default;
    void close();

    QString m_path;
    Identity m_identity;
    QDateTime m_accessed;
    QDateTime m_modified;
    QFileDevice::Permissions m_permissions;
    qint64 m_accessed_ns = 0;
    unsigned m_mode_bits = 0;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace regular_file
