#pragma once

#include <QString>

// Style-sheet rules that follow the window's own twelve: a focus indicator a keyboard user can
// see on every kind of control, and a tick box that stays visible on a highlighted row (the
// highlighted row's white text would otherwise paint the tick white on white).
QString focus_style_rules();
