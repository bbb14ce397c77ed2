#pragma once

#include <QString>

// How paths are taken apart and put together, for the readers' dispatch, the worker and the
// window alike. Paths are plain texts: nothing is normalised, resolved or compared other than exactly.
namespace path_rules {

// "/" everywhere; on Windows the backslash too.
bool is_separator(QChar c);
// The last component, after the last separator.
QString file_name(const QString& path);
// From the last dot on, as written; empty when there is no dot or only dots before it.
QString extension(const QString& name);
// The name without its extension.
QString base_name(const QString& name);
// The text before the last separator without the separators that end it; a root keeps its own.
QString directory(const QString& path);
// directory + the platform's separator + name, without doubling a separator that ends directory.
// On Windows the separator is the one the directory text already uses ("C:/dir", as Qt's choosers
// give it, is joined with "/"), the backslash when it has none.
QString join(const QString& directory, const QString& name);

// Whether two path texts name the same place as the worker compares them: exactly, except that on
// Windows "/" and "\\" are the same separator (Qt's choosers write one, the system the other).
bool same_path(const QString& a, const QString& b);

// The extended-length form ("\\?\C:\...", "\\?\UNC\server\...") of a path, absolute and cleaned,
// that Win32 file calls need for paths longer than MAX_PATH. For Windows only.
QString long_path_form(const QString& path);

} // namespace path_rules
