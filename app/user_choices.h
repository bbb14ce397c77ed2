#pragma once

#include "worker/name_style.h"

#include <QString>

// The choices a person makes in the window that it remembers from one start to the next. Kept in
// an INI file of the program's own configuration folder, or of CORVANEL_SETTINGS_DIR where that is
// set (the tests' own scope); a fresh profile has none, and every choice starts at its default.
struct UserChoices
{
    bool smart_title = false; // names after the document's title rather than its first line
    QString name_pattern = NameStyle().pattern;
    bool full_width = NameStyle().full_width; // forbidden characters become full-width, not "_"
};

UserChoices load_user_choices();
void save_user_choices(const UserChoices& choices);

// The file they are kept in.
QString user_choices_file();
