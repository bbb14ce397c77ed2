#pragma once

#include "base/failure.h"
#include "worker/file_fingerprint.h"

#include <QString>

class QFileDevice;

#include <functional>
#include <optional>

namespace regular_file {
class Handle;
}

// File operations that never replace an existing file, and that act on the file that was checked
// rather than on whatever its path names by the time they act. Each returns nothing on success, or
// a message naming the system's error text and the path(s) involved. One implementation per
// platform (file_ops_posix.cpp, file_ops_win.cpp) behind this header; what they share is in
// file_ops.cpp.
namespace file_ops {

// A failed file operation: its kind, the system's code and the words for the person.
using FileOpError = Failure;

// The failure of an operation on `from` (and `to`, when it has a target), worded as every file
// operation words it; its kind is the one `code` means.
FileOpError error_for(const QString& text, const QString& from, const QString& to = QString(), int code = 0);
// The same with the system's own text for `code`.
inline FileOpError system_error(int code, const QString& from, const QString& to = QString())
{
    return system_failure(code, from, to);
}

// Past a file-size limit the system would kill the whole process with SIGXFSZ; ignored, the
// write fails with the system's "File too large" and only that document fails. Idempotent.
void ignore_file_size_signal();

// True when anything at all stands at `path`, a dangling symbolic link included: the name is not
// free for rename_no_replace, which never follows a link at its target.
bool name_taken(const QString& path);

// Renames atomically, failing when anything already exists at `to`.
std::optional<FileOpError> rename_no_replace(const QString& from, const QString& to);

// Gives the opened document the name `to` in the same file system, never replacing anything.
// Another program may have put a different file at the document's path since it was checked (an
// editor saving, a sync client): that file is never given the document's new name. Windows renames
// through the open handle; elsewhere the renamed file is compared with the open one afterwards and
// the rename taken back when they differ. Either way the document then fails and both files keep
// their names.
std::optional<FileOpError> rename_checked(const regular_file::Handle& source, const QString& to);

// Removes the opened document from its folder, only if its path still names that very file and
// the file is unchanged since it was opened; otherwise nothing is removed and the failure says
// why. What the path names is first moved aside under a private name (POSIX) or deleted through
// the open handle (Windows), so no file swapped in meanwhile can be removed in its place.
std::optional<FileOpError> remove_checked(const regular_file::Handle& source);

// Copies contents, permission bits and access and modification times into a temporary file
// beside `to`, then moves it to `to` with rename_no_replace. On any failure the temporary is
// removed, nothing stands at `to`, and `from` is untouched. Only a regular file is copied.
std::optional<FileOpError> copy_no_replace(const QString& from, const QString& to);
// Asked right before a change is made on disk, with what will then stand at the target (its
// size, time, identity and, for a copy, its hash). An error stops the change there, with nothing
// changed.
using BeforeChange = std::function<std::optional<FileOpError>(const FileFingerprint& at_target)>;

// The same from a document already open: exactly the bytes it held when it was opened, and a
// failure when it changed since. `before_landing` is asked once the copy is durable, before it
// gets its name; `landed`, when given, receives the copy's fingerprint.
std::optional<FileOpError> copy_no_replace(const regular_file::Handle& source,
                                           const QString& to,
                                           const BeforeChange& before_landing = {},
                                           FileFingerprint* landed = nullptr);

// Writes what `file` holds in its buffers and has the system put it on the disk.
std::optional<FileOpError> flush_to_disk(QFileDevice& file);

// Whether a failed rename failed because its two paths lie on different file systems.
bool is_cross_device(const FileOpError& error);
// Whether a failed rename, link or copy failed because something already stood at its target.
bool is_name_taken(const FileOpError& error);

// Whether two directory paths name the same directory: the same text, or the same directory on
// disk however it is written ("out", "out/", "./out", a link to it).
bool same_directory(const QString& a, const QString& b);

} // namespace file_ops
