#include "base/path_rules.h"

#include <QDir>
#include <QStringBuilder>

namespace path_rules {

bool is_separator(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

static int last_separator(const QString& path)
{
    for (int i = path.size() - 1; i >= 0; --i) {
        if (is_separator(path.at(i)))
            return i;
    }
    return -1;
}

QString file_name(const QString& path)
{
    return path.mid(last_separator(path) + 1);
}

QString extension(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    for (int i = 0; i < dot; ++i) {
        if (name.at(i) != QLatin1Char('.'))
            return name.mid(dot);
    }
    return {};
}

QString base_name(const QString& name)
{
    return name.left(name.size() - extension(name).size());
}

QString directory(const QString& path)
{
    const int separator = last_separator(path);
    if (separator < 0)
        return {};
    int end = separator;
    while (end > 0 && is_separator(path.at(end - 1)))
        --end;
#ifdef Q_OS_WIN
    // A drive root such as "C:/" keeps its separator.
    if (end == 2 && path.at(1) == QLatin1Char(':'))
        return path.left(3);
#endif
    if (end == 0)
        return path.left(1); // the root "/"
    return path.left(end);
}

QString join(const QString& directory, const QString& name)
{
    if (directory.isEmpty())
        return name;
    // Built with "%", allocated at its size: a path made with "+" keeps the spare room its first
    // append reserved, up to as much again, and a batch keeps hundreds of thousands of them.
    if (is_separator(directory.back()))
        return directory % name;
#ifdef Q_OS_WIN
    // Qt's choosers write "C:/dir"; joined with a backslash, the same document reached through the
    // file chooser and through the folder scan would be two texts, and a file already in place
    // would not compare equal to its own new path. The separator the directory uses is kept.
    for (int i = directory.size() - 1; i >= 0; --i) {
        if (is_separator(directory.at(i)))
            return directory % directory.at(i) % name;
    }
    return directory % QLatin1Char('\\') % name;
#else
    return directory % QLatin1Char('/') % name;
#endif
}

bool same_path(const QString& a, const QString& b)
{
#ifdef Q_OS_WIN
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i) && !(is_separator(a.at(i)) && is_separator(b.at(i))))
            return false;
    }
    return true;
#else
    return a == b;
#endif
}

QString long_path_form(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("//?/")))
        return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    // "\dir" is rooted on the current drive; the extended form needs the drive written out.
    if (native.startsWith(QLatin1Char('\\')) && !native.startsWith(QLatin1String("\\\\")))
        native.prepend(QDir::toNativeSeparators(QDir::currentPath()).left(2));
    if (native.startsWith(QLatin1String("\\\\")))
        return QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    return QStringLiteral("\\\\?\\") + native;
}

} // namespace path_rules
