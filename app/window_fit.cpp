#include "app/window_fit.h"

#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace window_fit {

QScrollArea* scrollable(QFrame* panel)
{
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("left_panel_scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(panel);
    // Tab goes to the panel's controls, not to the area around them.
    area->setFocusPolicy(Qt::NoFocus);
    // The window's background shows through, as it does behind the right panel.
    area->viewport()->setAutoFillBackground(false);
    panel->setAutoFillBackground(false);
    // Never narrower than the panel's content, and room for the scroll bar when it shows.
    area->setMinimumWidth(panel->minimumSizeHint().width() + area->verticalScrollBar()->sizeHint().width());
    return area;
}

void tighten_layouts(QWidget* root, int margin, int spacing)
{
    for (QLayout* layout : root->findChildren<QLayout*>()) {
        // A main window's own layout places its bars and central widget; it has no gaps of its own.
        if (layout == root->layout())
            continue;
        if (layout->spacing() > spacing)
            layout->setSpacing(spacing);
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(
            qMin(m.left(), margin), qMin(m.top(), margin), qMin(m.right(), margin), qMin(m.bottom(), margin));
    }
}

QRect fit_to_available(const QRect& wanted, const QRect& available, const QMargins& frame)
{
    const QRect framed = wanted.marginsAdded(frame);
    if (available.contains(framed))
        return wanted;
    const int width = qMin(wanted.width(), available.width() - frame.left() - frame.right());
    const int height = qMin(wanted.height(), available.height() - frame.top() - frame.bottom());
    const int left = available.left() + frame.left() + (available.width() - frame.left() - frame.right() - width) / 2;
    const int top = available.top() + frame.top();
    return QRect(left, top, width, height);
}

void fit_to_screen(QWidget* window)
{
    QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The decoration is unknown until the window is shown; this is what Windows 10 and 11 draw
    // around a window (a title bar and thin borders), a little more than most X11 window managers.
    const QMargins frame(8, 32, 8, 8);
    window->setGeometry(fit_to_available(window->geometry(), screen->availableGeometry(), frame));
}

} // namespace window_fit
