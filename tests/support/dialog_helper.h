#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

// What a modal dialog showed at the moment the helper met it.
struct SeenDialog
{
    QString class_name; // "QMessageBox" or "QFileDialog"
    QWidget* parent = nullptr;
    QString title;

    // QMessageBox
    QString text;
    QString informative_text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;

    // QFileDialog
    QStringList name_filters;
    QString selected_name_filter;
    QFileDialog::FileMode file_mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptOpen;
    bool picks_directory = false; // a directory chooser rather than a file chooser
    QString directory; // absolute path of the folder the dialog opened in
};

// Answers the next modal QMessageBox or QFileDialog that the code under test opens, from inside
// the dialog's own event loop, and records what it showed. Make it before the call that opens the
// dialog; it fails the running test on destruction if no dialog appeared or the answer could not
// be given. Several helpers alive at once answer dialogs in the order the helpers were made.
//
//     DialogHelper answer(QMessageBox::No);
//     window.delete_selected_file();
//     QCOMPARE(answer.seen().title, QStringLiteral("确认删除"));
class DialogHelper
{
public:
    // Clicks `button` in the next message box.
    explicit DialogHelper(QMessageBox::StandardButton button,
                          const char* file = __builtin_FILE(),
                          int line = __builtin_LINE());
    // Chooses `paths` in the next file dialog: files for a file chooser, one folder for a
    // directory chooser. An empty list cancels the dialog.
    explicit DialogHelper(const QStringList& paths, const char* file = __builtin_FILE(), int line = __builtin_LINE());
    ~DialogHelper();
    DialogHelper(const DialogHelper&) = delete;
    DialogHelper& operator=(const DialogHelper&) = delete;

    bool appeared() const { return m_appeared; }
    const SeenDialog& seen() const { return m_seen; }
    // Empty unless the dialog could not be answered as asked.
    const QString& error() const { return m_error; }

private:
    void start_polling();
    void poll();
    void answer_message_box(QMessageBox* box);
    void answer_file_dialog(QFileDialog* dialog);

    enum class Expect { MessageBox, FileDialog };
    Expect m_expect;
    QMessageBox::StandardButton m_button = QMessageBox::NoButton;
    QStringList m_paths;
    const char* m_file;
    int m_line;

    QTimer m_timer;
    bool m_appeared = false;
    SeenDialog m_seen;
    QString m_error;
    QPointer<QFileDialog> m_accepted_dialog; // checked once more: a refused path leaves it open
};
