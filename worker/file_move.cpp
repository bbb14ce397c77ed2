/*
 * Moves an open file to a new name, by rename where that works and otherwise by copy, read-back
 * and removal of the source. The path overloads only open the file and pass the handle on. On the
 * copy route the source goes last, once the hash read back from the target equals the one
 * copy_no_replace reported. If that removal fails, the error text says whether the copy was
 * withdrawn.
 */
#include "worker/file_move.h"

#include "base/regular_file.h"

#include <QFile>

namespace file_ops {
namespace {

using Opened = std::variant<regular_file::Handle, regular_file::OpenFailure>;

// Nothing returned means `opened` holds a Handle, so callers can use std::get without another
// test.
std::optional<FileOpError> open_failure(const Opened& opened, const QString& from, const QString& to)
{
    if (const auto* failure = std::get_if<regular_file::OpenFailure>(&opened))
        return error_for(failure->message, from, to, failure->code);
    return std::nullopt;
}

// Takes back a copy this move has just landed, if it is still that copy.
bool remove_own_copy(const QString& path, const FileFingerprint& copy)
{
    Opened opened = regular_file::Handle::open(path);
    auto* handle = std::get_if<regular_file::Handle>(&opened);
    if (!handle || handle->identity().device != copy.device || handle->identity().inode != copy.inode)
        return false;
    return !remove_checked(*handle);
}

} // namespace

FileFingerprint fingerprint_of(const regular_file::Handle& source)
{
    FileFingerprint fingerprint;
    fingerprint.size = source.identity().size;
    fingerprint.modified_ms = source.modification_time().toMSecsSinceEpoch();
    fingerprint.device = source.identity().device;
    fingerprint.inode = source.identity().inode;
    return fingerprint;
}

std::optional<FileOpError>
move_no_replace(const regular_file::Handle& source, const QString& to, const BeforeChange& before_change)
{
    if (before_change) {
        if (auto refused = before_change(fingerprint_of(source)))
            return refused;
    }
    std::optional<FileOpError> error = rename_checked(source, to);
    // Handing before_change on means it is asked twice on this route: above with the source's
    // fingerprint and no hash, then by copy_no_replace with the staged copy's, before that copy
    // gets its name.
    if (error && is_cross_device(*error))
        return move_by_copy(source, to, before_change);
    return error;
}

std::optional<FileOpError> move_no_replace(const QString& from, const QString& to)
{
    Opened opened = regular_file::Handle::open(from);
    if (auto error = open_failure(opened, from, to))
        return error;
    return move_no_replace(std::get<regular_file::Handle>(opened), to);
}

std::optional<FileOpError>
move_by_copy(const regular_file::Handle& source, const QString& to, const BeforeChange& before_change)
{
    const QString& from = source.path();
    FileFingerprint landed;
    if (auto error = copy_no_replace(source, to, before_change, &landed))
        return error;
    // What reached the disk under the new name is read back once before the source may go.
    const std::optional<FileFingerprint> written = take_fingerprint(to, true);
    // A copy that cannot be read back counts as a mismatch.
    if (!written || written->sha256 != landed.sha256) {
        if (!remove_own_copy(to, landed))
            return error_for(QStringLiteral("复制后校验不一致，且无法删除副本"), from, to);
        return error_for(QStringLiteral("复制后校验不一致，原文件未动"), from, to);
    }
    if (auto error = remove_checked(source)) {
        // The source is still where it was: the copy goes again, unless the source was replaced
        // or changed meanwhile, when both are kept.
        const bool source_unchanged = source.current_identity() == source.identity() && !source.changed_since_open();
        FileOpError kept = *error;
        // The order of the operands matters: remove_own_copy deletes, so it must not run while the
        // source is in doubt. A source whose current identity cannot be had compares unequal and
        // counts as changed.
        if (source_unchanged && remove_own_copy(to, landed)) {
            kept.message += QStringLiteral("；已撤回副本");
            return kept;
        }
        kept.message += QStringLiteral("；原文件与副本都已保留: '%1'").arg(to);
        return kept;
    }
    return std::nullopt;
}

std::optional<FileOpError> move_by_copy(const QString& from, const QString& to)
{
    Opened opened = regular_file::Handle::open(from);
    if (auto error = open_failure(opened, from, to))
        return error;
    return move_by_copy(std::get<regular_file::Handle>(opened), to);
}

} // namespace file_ops
