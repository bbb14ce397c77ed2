#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Answers, for the programs here that drive the window as a user would, every file chooser with `typed` and every
// message box with its default button, from inside the dialog's own event loop, for as long as it lives.
class DialogAnswerer
{
public:
    DialogAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { answer(); });
        m_timer.start(20);
    }
    QString typed;
    bool yes_to_questions = false; // a question is answered "是" rather than by its default button

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(typed);
            static_cast<QDialog*>(chooser)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* button = yes_to_questions ? box->button(QMessageBox::Yes) : nullptr;
            if (!button)
                button = box->defaultButton();
            if (!button)
                button = box->escapeButton();
            if (button)
                button->click();
        }
    }
    QTimer m_timer;
};
