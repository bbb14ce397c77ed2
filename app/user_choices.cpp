/*
 * Loads and saves the remembered choices as one INI file, whose path is worked out afresh on each
 * call. Loading starts from a default UserChoices and passes its members as fallbacks, so a
 * missing file or key leaves the default standing. Values that could upset a run are corrected on
 * loading, not on saving, which also covers a file edited by hand.
 */
#include "app/user_choices.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Loading and saving share these keys. Renaming one leaves the value in existing files unread, and
// that choice falls back to its default.
const QString SMART_TITLE = QStringLiteral("names/smart_title");
const QString NAME_PATTERN = QStringLiteral("names/pattern");
const QString FULL_WIDTH = QStringLiteral("names/full_width");
const QString KEEP_ORIGINAL = QStringLiteral("run/keep_original");
const QString OCR = QStringLiteral("run/ocr");
const QString INCLUDE_SUBFOLDERS = QStringLiteral("list/include_subfolders");
const QString READING_PROCESSES = QStringLiteral("reading/processes");
const QString SORT_KEY = QStringLiteral("list/sort");
const QString OUTPUT_DIR = QStringLiteral("output/dir");
const QString RECENT_OUTPUT_DIRS_KEY = QStringLiteral("output/recent");
const QString WINDOW_GEOMETRY = QStringLiteral("window/geometry");

} // namespace

// SingleInstance::channel_name() hashes this path, so a different settings folder also means a
// separate window.
QString user_choices_file()
{
    const QString dir = qEnvironmentVariableIsSet("CORVANEL_SETTINGS_DIR")
        ? qEnvironmentVariable("CORVANEL_SETTINGS_DIR")
        : QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(dir).filePath(QStringLiteral("corvanel.ini"));
}

UserChoices load_user_choices()
{
    const QSettings settings(user_choices_file(), QSettings::IniFormat);
    UserChoices choices;
    choices.smart_title = settings.value(SMART_TITLE, choices.smart_title).toBool();
    choices.name_pattern = settings.value(NAME_PATTERN, choices.name_pattern).toString();
    // A pattern that forms nothing would skip every document.
    if (choices.name_pattern.trimmed().isEmpty())
        choices.name_pattern = UserChoices().name_pattern;
    choices.full_width = settings.value(FULL_WIDTH, choices.full_width).toBool();
    choices.keep_original = settings.value(KEEP_ORIGINAL, choices.keep_original).toBool();
    choices.ocr = settings.value(OCR, choices.ocr).toBool();
    choices.include_subfolders = settings.value(INCLUDE_SUBFOLDERS, choices.include_subfolders).toBool();
    // Text that is no number gives 0, the pool's own choice; -3 becomes 0 and 100 becomes 64.
    choices.reading_processes = std::clamp(settings.value(READING_PROCESSES, 0).toInt(), 0, 64);
    choices.sort_key = settings.value(SORT_KEY).toString();
    choices.output_dir = settings.value(OUTPUT_DIR).toString();
    // The cut comes before empty entries are dropped, so nine stored entries with one empty among
    // the first eight leave seven.
    choices.recent_output_dirs = settings.value(RECENT_OUTPUT_DIRS_KEY).toStringList().mid(0, RECENT_OUTPUT_DIRS);
    choices.recent_output_dirs.removeAll(QString());
    choices.window_geometry = settings.value(WINDOW_GEOMETRY).toByteArray();
    return choices;
}

void save_user_choices(const UserChoices& choices)
{
    // The values reach the file at the latest when this object is destroyed at the end of the
    // function.
    QSettings settings(user_choices_file(), QSettings::IniFormat);
    settings.setValue(SMART_TITLE, choices.smart_title);
    settings.setValue(NAME_PATTERN, choices.name_pattern);
    settings.setValue(FULL_WIDTH, choices.full_width);
    settings.setValue(KEEP_ORIGINAL, choices.keep_original);
    settings.setValue(OCR, choices.ocr);
    settings.setValue(INCLUDE_SUBFOLDERS, choices.include_subfolders);
    settings.setValue(READING_PROCESSES, choices.reading_processes);
    settings.setValue(SORT_KEY, choices.sort_key);
    settings.setValue(OUTPUT_DIR, choices.output_dir);
    settings.setValue(RECENT_OUTPUT_DIRS_KEY, choices.recent_output_dirs);
    settings.setValue(WINDOW_GEOMETRY, choices.window_geometry);
}

// Removing before prepending moves a known directory instead of doubling it: b added to a, b, c
// gives b, a, c. The match is exact, so two spellings of one directory both stay.
QStringList with_recent_dir(QStringList recent, const QString& dir)
{
    recent.removeAll(dir);
    recent.prepend(dir);
    return recent.mid(0, RECENT_OUTPUT_DIRS);
}
