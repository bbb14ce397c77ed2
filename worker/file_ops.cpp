/*
 * Holds what the file operations share across platforms: building and classifying errors, copying,
 * and comparing directories. A copy passes through a StagedCopy in a fixed order: write, make
 * durable, report the fingerprint, ask before_landing, land. An error at one step returns at once,
 * so land() runs only after the others have passed.
 */
#include "worker/file_ops.h"

#include "base/path_rules.h"
#include "base/regular_file.h"
#include "worker/staged_copy.h"

namespace file_ops {

FileOpError error_for(const QString& text, const QString& from, const QString& to, int code)
{
    // Code 0 stands for a failure without a system code, such as a hash mismatch, and gets
    // Kind::System. Other codes pick the kind that is_cross_device and is_name_taken test later.
    return failure_for(code != 0 ? kind_of_system_code(code) : Failure::Kind::System, text, from, to, code);
}

bool is_cross_device(const FileOpError& error)
{
    return error.kind == Failure::Kind::CrossDevice;
}

bool is_name_taken(const FileOpError& error)
{
    return error.kind == Failure::Kind::NameTaken;
}

std::optional<FileOpError> copy_no_replace(const QString& from, const QString& to)
{
    if (has_nul(from) || has_nul(to))
        return error_for(QStringLiteral("路径中含有空字符"), from, to);
    std::variant<regular_file::Handle, regular_file::OpenFailure> opened = regular_file::Handle::open(from);
    if (const auto* failure = std::get_if<regular_file::OpenFailure>(&opened))
        return error_for(failure->message, from, to, failure->code);
    return copy_no_replace(std::get<regular_file::Handle>(opened), to);
}

std::optional<FileOpError> copy_no_replace(const regular_file::Handle& source,
                                           const QString& to,
                                           const BeforeChange& before_landing,
                                           FileFingerprint* landed)
{
    std::variant<StagedCopy, FileOpError> staged = StagedCopy::write(source, to);
    if (auto* error = std::get_if<FileOpError>(&staged))
        return *error;
    StagedCopy& copy = std::get<StagedCopy>(staged);
    // Contents reach the disk before the name does, so a crash never leaves a short file behind it.
    std::vector<StagedCopy*> group {&copy};
    if (auto error = make_durable(group))
        return error;
    // Set before the last two steps, so the caller may find it filled even when an error is
    // returned.
    if (landed)
        *landed = copy.fingerprint();
    if (before_landing) {
        if (auto refused = before_landing(copy.fingerprint()))
            return refused;
    }
    return copy.land();
}

bool same_directory(const QString& a, const QString& b)
{
    if (path_rules::same_path(a, b))
        return true;
    const std::optional<regular_file::Identity> first = regular_file::identity_at(a, true);
    const std::optional<regular_file::Identity> second = first ? regular_file::identity_at(b, true) : std::nullopt;
    // A directory whose identity cannot be had matches only through same_path above.
    return first && second && first->same_file(*second);
}

} // namespace file_ops
