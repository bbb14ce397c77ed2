#include "worker/file_move.h"

#include "reader/regular_file.h"
#include "worker/file_fingerprint.h"

#include <QFile>

#include <cerrno>

namespace file_ops {
namespace {

FileOpError move_error(const QString& text, const QString& from, const QString& to)
{
    return {0, QStringLiteral("%1: '%2' -> '%3'").arg(text, from, to)};
}

// Removes a file the move itself made; the copy keeps the source's permission bits, so a read-only
// source gives a read-only copy, which Windows would refuse to delete.
bool remove_own_copy(const QString& path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return QFile::remove(path);
}

} // namespace

bool is_cross_device(const FileOpError& error)
{
#ifdef Q_OS_WIN
    return error.code == 17; // ERROR_NOT_SAME_DEVICE
#else
    return error.code == EXDEV;
#endif
}

std::optional<FileOpError> move_no_replace(const QString& from, const QString& to)
{
    std::optional<FileOpError> error = rename_no_replace(from, to);
    if (error && is_cross_device(*error))
        return move_by_copy(from, to);
    return error;
}

std::optional<FileOpError> move_no_replace(const regular_file::Handle& source, const QString& to)
{
    std::optional<FileOpError> error = rename_no_replace(source.path(), to);
    if (error && is_cross_device(*error))
        return move_by_copy(source, to);
    return error;
}

namespace {

// After the copy has landed at `to`: check it, then let the source go.
std::optional<FileOpError> verify_and_remove_source(const QString& from, const QString& to)
{
    if (!same_contents(from, to)) {
        if (!remove_own_copy(to))
            return move_error(QStringLiteral("复制后校验不一致，且无法删除副本"), from, to);
        return move_error(QStringLiteral("复制后校验不一致，原文件未动"), from, to);
    }
    QFile source(from);
    if (!source.remove()) {
        const QString reason = source.errorString();
        if (!remove_own_copy(to))
            return move_error(QStringLiteral("无法删除原文件（%1），副本也无法删除").arg(reason), from, to);
        return move_error(QStringLiteral("无法删除原文件（%1），已撤回副本").arg(reason), from, to);
    }
    return std::nullopt;
}

} // namespace

std::optional<FileOpError> move_by_copy(const QString& from, const QString& to)
{
    if (auto error = copy_no_replace(from, to))
        return error;
    return verify_and_remove_source(from, to);
}

std::optional<FileOpError> move_by_copy(const regular_file::Handle& source, const QString& to)
{
    if (auto error = copy_no_replace(source, to))
        return error;
    return verify_and_remove_source(source.path(), to);
}

} // namespace file_ops
