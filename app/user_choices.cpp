/*
 * Keeps the window's choices in an INI file. Loading and saving get the path from the same
 * function and use the same keys, so one finds what the other wrote. Each call opens its own
 * QSettings, and nothing is cached between calls.
 */
#include "app/user_choices.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Changing a key orphans the value already saved under it, and loading then gives the default.
const QString SMART_TITLE = QStringLiteral("names/smart_title");
const QString NAME_PATTERN = QStringLiteral("names/pattern");
const QString FULL_WIDTH = QStringLiteral("names/full_width");

} // namespace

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
    // The freshly built struct supplies the fallback for a missing key, so the defaults stay in
    // one place.
    choices.smart_title = settings.value(SMART_TITLE, choices.smart_title).toBool();
    choices.name_pattern = settings.value(NAME_PATTERN, choices.name_pattern).toString();
    // A pattern that forms nothing would skip every document.
    if (choices.name_pattern.trimmed().isEmpty())
        choices.name_pattern = UserChoices().name_pattern;
    choices.full_width = settings.value(FULL_WIDTH, choices.full_width).toBool();
    return choices;
}

void save_user_choices(const UserChoices& choices)
{
    QSettings settings(user_choices_file(), QSettings::IniFormat);
    settings.setValue(SMART_TITLE, choices.smart_title);
    settings.setValue(NAME_PATTERN, choices.name_pattern);
    settings.setValue(FULL_WIDTH, choices.full_width);
}
