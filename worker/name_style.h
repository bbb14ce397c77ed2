#pragma once

#include <QString>

// How a new name is made of what was read. The pattern's fields are "{标题}" (the cleaned line or
// title), "{原文件名}" (the current name without its extension), "{日期}" (the modification date,
// yyyy-MM-dd, local time) and "{序号}" (the position in the run, from 1); other text stays as
// written. The nine characters no Windows name may hold become "_", or with `full_width` their
// full-width forms.
struct NameStyle
{
    QString pattern = QStringLiteral("{标题}");
    bool full_width = false;

    bool operator==(const NameStyle& other) const { return pattern == other.pattern && full_width == other.full_width; }
    bool operator!=(const NameStyle& other) const { return !(*this == other); }
};
