#pragma once

#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QStringList>

// The temporaries a copy writes beside its target before renaming them into place. Where the file
// system has unnamed temporaries (Linux: O_TMPFILE) a temporary gets its name only for the final
// rename; elsewhere (vfat, exFAT, SMB, NFS, FUSE, Windows) it is named from the start, and a run
// that was killed leaves it behind. A later run in the same folder removes such leftovers, and
// only those it can prove this program made.
//
// The proof is in the name: ".corvanel-<nonce>-<tag>-XXXXXX.part", the nonce random for each
// temporary and the tag the first 8 bytes of HMAC-SHA256(key, nonce), both in lower-case hex. The
// key is 32 random bytes kept owner-only in the app's data folder and never shown anywhere else,
// so only this program, under this user's key, can give a name a right tag: a file that merely
// looks like ours passes with odds of 2^-64 (a copy of a real leftover carries its tag, and goes
// like it). Where there is no usable key, temporaries are still made but nothing is removed. A
// key that exists but cannot be used is never replaced; a key lost makes the leftovers named
// under it unprovable, and they stay. Safe for concurrent use from several threads.
namespace temporary_files {

// The QTemporaryFile and mkstemps template for a temporary in `dir`, the XXXXXX just before the
// 5-character suffix ".part". Makes the key when there is none yet.
QString template_in(const QString& dir);

// True only for a name that template_in gave under the current key, XXXXXX filled with letters or
// digits. Never makes a key.
bool is_ours(const QString& name);

// Marks an open temporary as in use until it is closed: a lock on the whole file (POSIX; a
// Windows file open for writing cannot be opened exclusively, which serves the same end).
void mark_in_use(QFileDevice& temporary);
#ifndef Q_OS_WIN
// The same for a temporary open as a file descriptor.
void mark_in_use(int fd);
#endif

// Removes from `dir` the regular files whose names is_ours proves, whose status last changed no
// later than `run_started` (to the millisecond; the run writes none of its own before this
// returns), and that nobody holds: on POSIX a shared lock on the file must be granted, which a
// writer's lock refuses; on Windows the file must open with no sharing at all. Anything in doubt
// is left. Returns the paths removed.
QStringList remove_leftovers(const QString& dir, const QDateTime& run_started);

// Takes the key from the file at `path` from now on (empty: "temporary-files.key" in the app's
// data folder), read afresh at its next use. For tests, which need other keys and none at all.
void use_key_file(const QString& path);

} // namespace temporary_files
