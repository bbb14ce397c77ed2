#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

// Acts on the modal dialogs a call opens, in order (for steps DialogHelper does not offer: following
// a link inside a box, keeping a dialog open a while, looking at the window while a box is up): each step runs once the
// next modal widget is shown, from inside that dialog's own event loop, and must close it. Steps only record what they
// see; the test checks it after the call returns, so a failed check never leaves a dialog open.
class ModalScript
{
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalScript(std::vector<Step> steps)
        : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start(10);
    }

    // How many dialogs appeared and were handled.
    int handled() const { return m_handled; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_current)
            return;
        if (m_handled >= static_cast<int>(m_steps.size())) {
            // More dialogs than the test expected: count it and close it, so the test can fail.
            ++m_handled;
            m_current = modal;
            modal->close();
            return;
        }
        m_current = modal;
        // Run outside this timer's slot: Qt never re-enters it, so a dialog that the step opens
        // would otherwise go unseen.
        QTimer::singleShot(0, modal, [step = m_steps[static_cast<size_t>(m_handled++)], modal] { step(modal); });
    }

    std::vector<Step> m_steps;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    int m_handled = 0;
};
