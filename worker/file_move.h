#pragma once

#include "worker/file_fingerprint.h"
#include "worker/file_ops.h"

#include <functional>

// Moving a file without ever replacing one, and without ever losing it.
namespace file_ops {

// The fingerprint of the opened document as it was checked: size, time and identity, no hash.
FileFingerprint fingerprint_of(const regular_file::Handle& source);

// Moves the opened document to `to`: renamed within one file system (rename_checked), else copied
// there durably and then removed from its folder only if its path still names it, unchanged
// (remove_checked). Fails when anything stands at `to`. A move that cannot remove its source keeps
// the document in both places rather than risk it: the failure says so.
std::optional<FileOpError>
move_no_replace(const regular_file::Handle& source, const QString& to, const BeforeChange& before_change = {});
// The same for a path, opened first.
std::optional<FileOpError> move_no_replace(const QString& from, const QString& to);

// Always by copy, as across file systems.
std::optional<FileOpError>
move_by_copy(const regular_file::Handle& source, const QString& to, const BeforeChange& before_change = {});
std::optional<FileOpError> move_by_copy(const QString& from, const QString& to);

} // namespace file_ops
