#include "worker/file_ops.h"

#include "base/path_rules.h"
#include "base/regular_file.h"

#include <QFile>
#include <QFileDevice>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_ops {
namespace {

// Whether the entry at `path` (not what a link there leads to) is the opened document.
bool names_the_document(const QString& path, const regular_file::Handle& source)
{
    const std::optional<regular_file::Identity> there = regular_file::identity_at(path, false);
    return there && there->same_file(source.identity());
}

// A name in `dir` that nothing has, for a file on its way out; hidden, and not a temporary's name.
QString private_name_in(const QString& dir)
{
    return path_rules::join(dir,
                            QStringLiteral(".corvanel-removing-%1")
                                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
}

} // namespace

void ignore_file_size_signal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

bool name_taken(const QString& path)
{
    // A path with a NUL names nothing; the file operation then refuses it with a message.
    if (has_nul(path))
        return false;
    struct stat entry
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0;
}

std::optional<FileOpError> rename_no_replace(const QString& from, const QString& to)
{
    if (has_nul(from) || has_nul(to))
        return error_for(QStringLiteral("路径中含有空字符"), from, to);
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS && code != ENOTSUP)
        return system_error(code, from, to);
    // The file system cannot rename without replacing: a hard link fails on an existing target.
    if (::link(source.constData(), target.constData()) != 0)
        return system_error(errno, from, to);
    if (::unlink(source.constData()) != 0) {
        const int unlink_code = errno;
        ::unlink(target.constData());
        return system_error(unlink_code, from, to);
    }
    return std::nullopt;
}

std::optional<FileOpError> rename_checked(const regular_file::Handle& source, const QString& to)
{
    const QString& from = source.path();
    if (auto error = rename_no_replace(from, to))
        return error;
    if (names_the_document(to, source))
        return std::nullopt;
    // Another file stood at the document's path by the time of the rename: it keeps its own name.
    if (rename_no_replace(to, from))
        return error_for(QStringLiteral("文件在处理期间被替换，替换进来的文件未能改回原名"), from, to);
    return error_for(QStringLiteral("文件在处理期间被替换，未重命名"), from, to);
}

std::optional<FileOpError> remove_checked(const regular_file::Handle& source)
{
    const QString& path = source.path();
    if (has_nul(path))
        return error_for(QStringLiteral("路径中含有空字符"), path);
    // Moved aside first: from then on no other program can put a file under the name being removed.
    QString aside;
    for (int attempt = 0; attempt < 16 && aside.isEmpty(); ++attempt) {
        const QString candidate = private_name_in(path_rules::directory(path));
        const std::optional<FileOpError> error = rename_no_replace(path, candidate);
        if (!error)
            aside = candidate;
        else if (!is_name_taken(*error))
            return error_for(
                QStringLiteral("无法删除原文件（%1）").arg(system_text(error->code)), path, QString(), error->code);
    }
    if (aside.isEmpty())
        return error_for(QStringLiteral("无法删除原文件（找不到可用的临时名称）"), path);

    const std::optional<regular_file::Identity> now = source.current_identity();
    const bool unchanged = now && *now == source.identity();
    if (names_the_document(aside, source) && unchanged) {
        if (::unlink(QFile::encodeName(aside).constData()) == 0)
            return std::nullopt;
        const int code = errno;
        if (rename_no_replace(aside, path))
            return error_for(
                QStringLiteral("无法删除原文件（%1），原文件现在位于").arg(system_text(code)), aside, QString(), code);
        return error_for(QStringLiteral("无法删除原文件（%1）").arg(system_text(code)), path, QString(), code);
    }
    // Not the file that was copied, or changed since: it goes back under its name, untouched.
    const QString why
        = unchanged ? QStringLiteral("原文件在处理期间被替换，未删除") : QStringLiteral("原文件在复制后被修改，未删除");
    if (rename_no_replace(aside, path))
        return error_for(why + QStringLiteral("；它现在位于"), aside);
    return error_for(why, path);
}

std::optional<FileOpError> flush_to_disk(QFileDevice& file)
{
    if (!file.flush())
        return error_for(file.errorString(), file.fileName());
    if (::fdatasync(file.handle()) != 0)
        return system_error(errno, file.fileName());
    return std::nullopt;
}

} // namespace file_ops
