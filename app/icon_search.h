#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Where the application icon is looked for and how it is applied.
namespace icon_search {

// The candidates of a packaged run: two under `resource_dir`, joined with the platform's separator.
QStringList packaged_candidates(const QString& resource_dir);

// The candidates of a run that is not packaged: two under `base_dir` (joined with the platform's
// separator), then two relative to the working directory.
QStringList unpackaged_candidates(const QString& base_dir);

// Goes through the candidates of a packaged run when `base_dir` has a resource folder
// (packaged_layout::resource_dir), else those
// of an unpackaged run from `base_dir`, writing the tagged diagnostic lines, and applies the first usable one to
// `window` and as the application's default icon. A candidate that exists but holds no readable image counts as a
// failure and the search goes on, so a broken file never replaces the platform's icon with a blank one. Returns the
// applied path, or an empty text when the platform's default icon stays.
QString apply_app_icon(QWidget& window, const QString& base_dir);

} // namespace icon_search
