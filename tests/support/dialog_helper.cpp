/*
 * Answers modal dialogs from a 10 ms timer, because the code that opened a dialog does not return
 * until it closes. Helpers share one queue, joined on construction and left on taking a dialog or
 * on destruction. poll() records what the dialog shows, then passes it to the answer method for
 * the expected kind, or dismisses it. An accepted file dialog gets a second look on a later tick.
 * Problems collect in m_error, which the destructor turns into a test failure.
 */
#include "tests/support/dialog_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QtTest>

namespace {

// Helpers waiting for a dialog, oldest first; only the oldest answers the next one.
QList<DialogHelper*>& waiting()
{
    static QList<DialogHelper*> helpers;
    return helpers;
}

// Set on a dialog once a helper has taken it, so a dialog that is closing is not taken twice.
const char* const HANDLED = "dialog_helper_handled";

QString quoted_list(const QStringList& paths)
{
    // A single path is typed as it is; a and b become "a" "b".
    if (paths.size() == 1)
        return paths.first();
    QStringList quoted;
    for (const QString& path : paths)
        quoted << QLatin1Char('"') + path + QLatin1Char('"');
    return quoted.join(QLatin1Char(' '));
}

} // namespace

DialogHelper::DialogHelper(QMessageBox::StandardButton button, const char* file, int line)
    : m_expect(Expect::MessageBox)
    , m_button(button)
    , m_file(file)
    , m_line(line)
{
    start_polling();
}

DialogHelper::DialogHelper(const QStringList& paths, const char* file, int line)
    : m_expect(Expect::FileDialog)
    , m_paths(paths)
    , m_file(file)
    , m_line(line)
{
    start_polling();
}

void DialogHelper::start_polling()
{
    waiting().append(this);
    m_timer.setInterval(10);
    // With the timer as context, the connection ends with the helper, so the lambda never runs on
    // a destroyed one.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
    m_timer.start();
}

DialogHelper::~DialogHelper()
{
    // Does nothing if poll() already removed the helper; otherwise a dangling pointer would stay
    // in the queue and block later helpers.
    waiting().removeOne(this);
    m_timer.stop();
    if (QTest::currentTestFailed())
        return;
    if (!m_appeared)
        QTest::qFail("no modal dialog appeared", m_file, m_line);
    else if (!m_error.isEmpty())
        QTest::qFail(m_error.toUtf8().constData(), m_file, m_line);
}

void DialogHelper::poll()
{
    // Still visible a tick after accept() means the path was refused; rejecting the dialog lets
    // the blocked call return.
    if (m_accepted_dialog) {
        if (m_accepted_dialog->isVisible()) {
            m_error = QStringLiteral("the file dialog refused the path(s): %1").arg(m_paths.join(QStringLiteral(", ")));
            m_accepted_dialog->reject();
        }
        m_accepted_dialog.clear();
        m_timer.stop();
        return;
    }
    if (m_appeared || waiting().isEmpty() || waiting().first() != this)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal->property(HANDLED).toBool())
        return;

    // Marking the dialog and leaving the queue come before answering, since the answer may open
    // another dialog, which the next helper must be free to take.
    modal->setProperty(HANDLED, true);
    m_appeared = true;
    waiting().removeOne(this);
    m_seen.class_name = QString::fromLatin1(modal->metaObject()->className());
    m_seen.parent = modal->parentWidget();
    m_seen.title = modal->windowTitle();

    auto* box = qobject_cast<QMessageBox*>(modal);
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (box && m_expect == Expect::MessageBox) {
        answer_message_box(box);
    } else if (dialog && m_expect == Expect::FileDialog) {
        answer_file_dialog(dialog);
    } else {
        // A dialog of the wrong kind is still dismissed, or the test would hang in it.
        m_error = QStringLiteral("unexpected modal %1 \"%2\"").arg(m_seen.class_name, m_seen.title);
        if (auto* other = qobject_cast<QDialog*>(modal))
            other->reject();
        else
            modal->close();
    }
    // Only an accepted file dialog keeps the timer running, for that second look.
    if (!m_accepted_dialog)
        m_timer.stop();
}

void DialogHelper::answer_message_box(QMessageBox* box)
{
    m_seen.text = box->text();
    m_seen.informative_text = box->informativeText();
    m_seen.icon = box->icon();
    m_seen.buttons = box->standardButtons();
    m_seen.default_button = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;

    QAbstractButton* target = box->button(m_button);
    if (!target) {
        m_error
            = QStringLiteral("message box \"%1\" has no button %2").arg(m_seen.title).arg(static_cast<int>(m_button));
        box->reject();
        return;
    }
    target->click();
}

void DialogHelper::answer_file_dialog(QFileDialog* dialog)
{
    m_seen.name_filters = dialog->nameFilters();
    m_seen.selected_name_filter = dialog->selectedNameFilter();
    m_seen.file_mode = dialog->fileMode();
    m_seen.accept_mode = dialog->acceptMode();
    m_seen.picks_directory
        = m_seen.file_mode == QFileDialog::Directory || dialog->testOption(QFileDialog::ShowDirsOnly);
    m_seen.directory = dialog->directory().absolutePath();

    if (m_paths.isEmpty()) {
        dialog->reject();
        return;
    }
    // Qt's own widget dialog (the only one offscreen) takes typed paths, quoted when several.
    auto* name_edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name_edit) {
        m_error = QStringLiteral("the file dialog has no file name field");
        dialog->reject();
        return;
    }
    name_edit->setText(quoted_list(m_paths));
    m_accepted_dialog = dialog;
    // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs the
    // QFileDialog version through the cast.
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept checks the typed path
}
