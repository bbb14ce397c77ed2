/*
 * Answers whether a file's contents are online only, and words the failures of opening a path. The
 * online-only question goes first to a process-wide set of paths, guarded by a mutex, and then to
 * the file's attributes. Off Windows, the attribute and letter-case checks are constantly false.
 */
#include "base/regular_file.h"

#include <QMutex>
#include <QSet>

namespace regular_file {

namespace {

QMutex online_only_lock;
QSet<QString>& treated_as_online_only()
{
    static QSet<QString> paths;
    return paths;
}

} // namespace

namespace testing {

void treat_as_online_only(const QStringList& paths)
{
    const QMutexLocker locked(&online_only_lock);
    // Replaces the whole set rather than adding to it, so an empty list clears it.
    treated_as_online_only() = QSet<QString>(paths.cbegin(), paths.cend());
}

} // namespace testing

bool is_online_only(const QString& path)
{
    {
        // The inner block releases the lock before the attributes are looked up.
        const QMutexLocker locked(&online_only_lock);
        if (!treated_as_online_only().isEmpty() && treated_as_online_only().contains(path))
            return true;
    }
    return has_online_only_attributes(path);
}

#ifndef Q_OS_WIN
bool has_online_only_attributes(const QString&)
{
    return false;
}

bool is_own_name_in_other_case(const Handle&, const QString&)
{
    return false;
}
#endif

QString not_regular_message(const QString& kind, const QString& path)
{
    return QStringLiteral("不是普通文件: '%1' 是%2").arg(shown(path), kind);
}

Failure not_regular_failure(const QString& kind, const QString& path)
{
    return {Failure::Kind::NotRegular, 0, not_regular_message(kind, path), QStringList {path}};
}

Failure open_failure(Failure::Kind kind, int code, const QString& text, const QString& path)
{
    return failure_for(kind, text, path, QString(), code);
}

Handle::~Handle()
{
    close();
}

} // namespace regular_file
