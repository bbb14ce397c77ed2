#pragma once

#include "worker/name_style.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The choices a person makes in the window that it remembers from one start to the next. Kept in
// an INI file of the program's own configuration folder, or of CORVANEL_SETTINGS_DIR where that is
// set (the tests' own scope); a fresh profile has none, and every choice starts at its default.
struct UserChoices
{
    bool smart_title = false; // names after the document's title rather than its first line
    QString name_pattern = NameStyle().pattern;
    bool full_width = NameStyle().full_width; // forbidden characters become full-width, not "_"
    bool keep_original = true; // "保留原文件"
    bool ocr = false; // scanned pages are recognised
    bool include_subfolders = false; // a folder is scanned with its sub-folders
    int reading_processes = 0; // parser processes reading ahead at once; 0: the pool's own choice
    QString sort_key; // how the list is ordered; empty for the order documents were added in
    QString output_dir; // the last output directory chosen; empty for the default
    QStringList recent_output_dirs; // the last ones chosen, newest first
    QByteArray window_geometry; // as QWidget::saveGeometry() gave it; empty for the default place
};

// How many output directories are offered again.
constexpr int RECENT_OUTPUT_DIRS = 8;

UserChoices load_user_choices();
void save_user_choices(const UserChoices& choices);

// `dir` at the head of `recent`, once, and at most RECENT_OUTPUT_DIRS of them.
QStringList with_recent_dir(QStringList recent, const QString& dir);

// The file they are kept in.
QString user_choices_file();
