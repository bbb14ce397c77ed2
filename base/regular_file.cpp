/*
 * Builds the message and failure values that both the POSIX and Windows sides return, and closes
 * the Handle's file.
 */
#include "base/regular_file.h"

namespace regular_file {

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
    // Does nothing for a moved-from Handle, whose descriptor is already cleared.
    close();
}

} // namespace regular_file
