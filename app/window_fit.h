#pragma once

#include <QMargins>
#include <QRect>

class QFrame;
class QScrollArea;
class QWidget;

// Sizing of the main window for small screens (1366×768 with a taskbar, or a high scaling factor).
namespace window_fit {

// Wraps a panel of fixed-height commands so that on a screen too short for it the panel scrolls
// instead of pushing the window's minimum height past the screen. The panel keeps its own look:
// no frame and no background of the scroll area show.
QScrollArea* scrollable(QFrame* panel);

// Tightens every layout below `root` to at most `margin` pixels of contents margins and `spacing`
// pixels of spacing. Fixed gaps added as spacer items are left alone, and so are margins that
// are already smaller.
void tighten_layouts(QWidget* root, int margin, int spacing);

// The geometry the window asks for where the available area holds it with its frame; otherwise
// as much of it as the area holds, placed at the area's top, centred across it. `frame` is the
// window decoration around the client area.
QRect fit_to_available(const QRect& wanted, const QRect& available, const QMargins& frame);

// Applies fit_to_available to a top-level window for the screen it is about to open on.
void fit_to_screen(QWidget* window);

} // namespace window_fit
