#include "app/user_choices.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString SMART_TITLE = QStringLiteral("names/smart_title");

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
    choices.smart_title = settings.value(SMART_TITLE, choices.smart_title).toBool();
    return choices;
}

void save_user_choices(const UserChoices& choices)
{
    QSettings settings(user_choices_file(), QSettings::IniFormat);
    settings.setValue(SMART_TITLE, choices.smart_title);
}
