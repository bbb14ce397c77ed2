#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

class QBoxLayout;
class QFrame;
class QLayout;
class QScrollArea;
class QSpacerItem;
class QWidget;

// Sizing of the main window for small screens (1366×768 with a taskbar, or a high scaling factor).
namespace window_fit {

// Wraps a panel of fixed-height commands so that on a screen too short for it the panel scrolls
// instead of pushing the window's minimum height past the screen. The panel keeps its own look:
// no frame and no background of the scroll area show.
QScrollArea* scrollable(QFrame* panel);

// A fixed gap of a layout that may give way on a short screen.
struct Gap
{
    QSpacerItem* item = nullptr;
    QLayout* layout = nullptr; // the layout it stands in
    int height = 0; // as wanted
};

// Adds a gap of `height` pixels to `layout`, as addSpacing() does, and returns it.
Gap add_gap(QBoxLayout* layout, int height);

// Lets the gaps of the scrolled panel of `area` give way, all in proportion, where the area is
// shorter than the panel wants, so the panel shows whole without a scroll bar as long as its
// controls themselves fit; the gaps come back as the room does.
void yield_gaps(QScrollArea* area, const QList<Gap>& gaps);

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
