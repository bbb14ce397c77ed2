#pragma once

#include "worker/file_ops.h"

// Moving a file without ever replacing one, and without ever losing it.
namespace file_ops {

// Renames `from` to `to`; when the two lie on different file systems, falls back to
// move_by_copy. Fails when anything stands at `to`.
std::optional<FileOpError> move_no_replace(const QString& from, const QString& to);
// The same for a document already open: across file systems the bytes copied are those of the
// file that was checked.
std::optional<FileOpError> move_no_replace(const regular_file::Handle& source, const QString& to);

// Copies `from` to `to` (copy_no_replace), checks that the copy holds the same bytes, and only
// then removes `from`. On every failure the document is left under `from` alone: a copy that was
// made is removed again. Only an interruption of the process between the last two steps can leave
// it under both names; it is never under neither.
std::optional<FileOpError> move_by_copy(const QString& from, const QString& to);
std::optional<FileOpError> move_by_copy(const regular_file::Handle& source, const QString& to);

// Whether a failed rename failed because its two paths lie on different file systems.
bool is_cross_device(const FileOpError& error);

} // namespace file_ops
