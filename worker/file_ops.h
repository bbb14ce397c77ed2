#pragma once

#include <QString>

#include <optional>

namespace regular_file {
class Handle;
}

// File operations that never replace an existing file. Each returns nothing on success, or a
// message naming the system's error text and the path(s) involved.
namespace file_ops {

struct FileOpError
{
    int code = 0; // errno (or the Windows error code)
    QString message; // for the person: system text and paths
};

// Past a file-size limit the system would kill the whole process with SIGXFSZ; ignored, the
// write fails with the system's "File too large" and only that document fails. Idempotent.
void ignore_file_size_signal();

// True when anything at all stands at `path`, a dangling symbolic link included: the name is not
// free for rename_no_replace, which never follows a link at its target.
bool name_taken(const QString& path);

// Renames atomically, failing when anything already exists at `to`.
std::optional<FileOpError> rename_no_replace(const QString& from, const QString& to);

// Copies contents, permission bits and access and modification times into a temporary file
// beside `to`, then moves it to `to` with rename_no_replace. On any failure the temporary is
// removed, nothing stands at `to`, and `from` is untouched. Only a regular file is copied.
std::optional<FileOpError> copy_no_replace(const QString& from, const QString& to);
// The same from a document already open: exactly the bytes it held when it was opened, and a
// failure when it changed since.
std::optional<FileOpError> copy_no_replace(const regular_file::Handle& source, const QString& to);

} // namespace file_ops
