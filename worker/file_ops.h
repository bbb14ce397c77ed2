#pragma once

#include <QString>

#include <optional>

// File operations that never replace an existing file. Each returns nothing on success, or a
// message naming the system's error text and the path(s) involved.
namespace file_ops {

struct FileOpError
{
    int code = 0; // errno (or the Windows error code)
    QString message; // for the person: system text and paths
};

// Renames atomically, failing when anything already exists at `to`.
std::optional<FileOpError> rename_no_replace(const QString& from, const QString& to);

// Copies contents, permission bits and access and modification times into a temporary file
// beside `to`, then moves it to `to` with rename_no_replace. On any failure the temporary is
// removed, nothing stands at `to`, and `from` is untouched.
std::optional<FileOpError> copy_no_replace(const QString& from, const QString& to);

// The extended-length form ("\\?\C:\...", "\\?\UNC\server\...") of a path, absolute and cleaned,
// that Win32 file calls need for paths longer than MAX_PATH. Used on Windows only.
QString long_path_form(const QString& path);

} // namespace file_ops
