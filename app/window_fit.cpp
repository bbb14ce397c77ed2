#include "app/window_fit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace window_fit {

namespace {

// Watches the area's viewport and its panel; sets the gaps (and, once they are gone, the panel's
// spacings) whenever either may have changed. The spacings are taken as they are at the first
// look, so this is made once the layouts are tightened.
class GapYielder : public QObject
{
public:
    GapYielder(QScrollArea* area, const QList<Gap>& gaps)
        : QObject(area)
        , m_area(area)
        , m_gaps(gaps)
    {
        area->viewport()->installEventFilter(this);
        area->widget()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((watched == m_area->viewport() && event->type() == QEvent::Resize)
            || (watched == m_area->widget() && event->type() == QEvent::LayoutRequest))
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        QWidget* panel = m_area->widget();
        if (m_spacings.isEmpty()) {
            for (QLayout* layout : panel->findChildren<QLayout*>())
                m_spacings.insert(layout, layout->spacing());
        }
        const QSize room = m_area->maximumViewportSize();
        int wanted_gaps = 0;
        int current_gaps = 0;
        for (const Gap& gap : m_gaps) {
            wanted_gaps += gap.height;
            current_gaps += gap.item->sizeHint().height();
        }
        // Between the controls of each layout, as many spacings as it has controls less one.
        QHash<QLayout*, int> spaces;
        int squeezed = 0; // what the spacings give way now
        for (auto it = m_spacings.cbegin(); it != m_spacings.cend(); ++it) {
            int controls = 0;
            for (int i = 0; i < it.key()->count(); ++i) {
                if (!it.key()->itemAt(i)->isEmpty())
                    ++controls;
            }
            spaces.insert(it.key(), qMax(0, controls - 1));
            squeezed += spaces.value(it.key()) * (it.value() - it.key()->spacing());
        }
        // Gaps and spacings add to the panel's height one for one, so its height with all of them
        // as wanted follows from its height now.
        const int now = panel->hasHeightForWidth() ? panel->heightForWidth(room.width()) : panel->sizeHint().height();
        const int excess = now - current_gaps + wanted_gaps + squeezed - room.height();
        // The gaps give way first, all in proportion; then the spacings, down to a pixel.
        const int kept = wanted_gaps == 0 ? 0 : qBound(0, wanted_gaps - qMax(0, excess), wanted_gaps);
        bool changed = false;
        for (const Gap& gap : m_gaps) {
            const int height = gap.height * kept / wanted_gaps;
            // Only a real change: each one makes the panel ask for a new layout, which comes here.
            if (height == gap.item->sizeHint().height())
                continue;
            gap.item->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
            gap.layout->invalidate();
            changed = true;
        }
        const int left = excess - wanted_gaps;
        int spacing = m_spacings.isEmpty() ? 0 : *std::max_element(m_spacings.cbegin(), m_spacings.cend());
        const auto given = [&](int candidate) {
            int total = 0;
            for (auto it = m_spacings.cbegin(); it != m_spacings.cend(); ++it)
                total += spaces.value(it.key()) * (it.value() - qMin(it.value(), candidate));
            return total;
        };
        while (spacing > 1 && given(spacing) < left)
            --spacing;
        for (auto it = m_spacings.cbegin(); it != m_spacings.cend(); ++it) {
            const int wanted = qMin(it.value(), spacing);
            if (it.key()->spacing() != wanted) {
                it.key()->setSpacing(wanted);
                changed = true;
            }
        }
        // Placed now, not when the posted layout request comes: the panel is seen at this size.
        if (changed && panel->layout())
            panel->layout()->activate();
    }

    QScrollArea* m_area;
    QList<Gap> m_gaps;
    QHash<QLayout*, int> m_spacings; // every layout of the panel, and its spacing as tightened
};

} // namespace

Gap add_gap(QBoxLayout* layout, int height)
{
    auto* item = new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addSpacerItem(item);
    return {item, layout, height};
}

void yield_gaps(QScrollArea* area, const QList<Gap>& gaps)
{
    new GapYielder(area, gaps);
}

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
