#pragma once

#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QStringList>

// The temporaries a copy writes beside its target before renaming them into place. Where the file
// system has unnamed temporaries (Linux: O_TMPFILE) a temporary gets its name only for the final
// rename; elsewhere (vfat, exFAT, SMB, NFS, FUSE, Windows) it is named from the start, and a run
// that was killed leaves it behind. Such leftovers are recognisably ours and are removed when a
// later run starts in the same folder.
namespace temporary_files {

// The QTemporaryFile template for a temporary in `dir`: ".corvanel-XXXXXX.part".
QString template_in(const QString& dir);

// True for exactly the names template_in gives: ".corvanel-", six letters or digits, ".part".
bool is_ours(const QString& name);

// Marks an open temporary as in use until it is closed: a lock on the whole file (POSIX; a
// Windows file open for writing cannot be opened exclusively, which serves the same end).
void mark_in_use(QFileDevice& temporary);
#ifndef Q_OS_WIN
// The same for a temporary open as a file descriptor.
void mark_in_use(int fd);
#endif

// Removes from `dir` the regular files whose names are ours, whose status last changed no later
// than `run_started` (to the millisecond; the run writes none of its own before this returns), and
// that nobody holds: on POSIX a shared lock on the file must be granted, which
// a writer's lock refuses; on Windows the file must open with no sharing at all. Anything in
// doubt is left. Returns the paths removed.
QStringList remove_leftovers(const QString& dir, const QDateTime& run_started);

} // namespace temporary_files
