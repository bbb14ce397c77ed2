/*
 * Drives the window's report export through its modal dialogs and checks the messages, the status
 * bar and the file that results. A modal dialog blocks its caller, so each test queues steps in a
 * ModalScript before calling the window; a step copies what the dialog shows into a BoxView or
 * DialogView and then closes it. Tests that need results first call run_and_choose, which feeds in
 * RECORDS and points the window at a fresh temporary directory. The handled() count then shows
 * that no dialog was missed or added.
 */
#include "app/document_renamer_app.h"
#include "app/report_builder.h"
#include "tests/support/modal_script.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Holds copies, because the box may be gone by the time the test compares them.
struct BoxView
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Read while the box is still open, which reveals whether the status bar changes before or
    // after it.
    QString status_while_open;
};

struct DialogView
{
    QString caption;
    // The first selected file when the dialog opens, that is, the proposed directory and file name
    // together.
    QString start_path;
    QStringList filters;
    QString selected_filter;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
};

ModalScript::Step record_box(BoxView& view, QMainWindow& window)
{
    // Both references are kept by the step, so the view and the window must outlive the script
    // that runs it.
    return [&view, &window](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            view = {box->windowTitle(), box->text(), box->icon(), window.statusBar()->currentMessage()};
            // A box without an OK button falls through to close(), so the test carries on instead
            // of waiting in the box.
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
                return;
            }
        }
        // An unexpected widget is closed unrecorded. The view keeps its defaults and the later
        // comparisons fail.
        w->close();
    };
}

ModalScript::Step close_any()
{
    return [](QWidget* w) { w->close(); };
}

// Records the save dialog's settings, then returns `path` (typed as a whole into the name field,
// so a directory that does not exist is returned as it is), or cancels when `path` is empty.
ModalScript::Step save_as(DialogView& view, const QString& path, std::function<void()> before_closing = {})
{
    // The path and callback are copied into the step, but the view is a reference and must outlive
    // it.
    return [&view, path, before_closing](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        // The settings are read before the name field is overwritten, or the proposed path would
        // be lost.
        view = {dialog->windowTitle(),
                dialog->selectedFiles().value(0),
                dialog->nameFilters(),
                dialog->selectedNameFilter(),
                dialog->acceptMode()};
        // Runs after the view is filled, so the callback can use the recorded path while the
        // dialog is still open.
        if (before_closing)
            before_closing();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // This is the object name of the field inside Qt's own dialog; a native system dialog has
        // no such child.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog makes accept() protected
    };
}

ModalScript::Step choose_directory(const QString& dir)
{
    return [dir](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        dialog->setDirectory(dir);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(dir);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog makes accept() protected
    };
}

RenameResult record(int index, const QString& name, RenameStatus status, const QString& line, const QString& reason)
{
    // Only a success gets a new name, made from its first line: "{details} 标题" becomes "{details}
    // 标题.txt", while b.pdf keeps its name.
    const bool ok = status == rename_status::SUCCESS;
    return {index, name, status, line, ok ? line + QStringLiteral(".txt") : name, reason, ok};
}

// One record per status, so each count is 1. The braces check that the export path also leaves
// such text alone.
const QList<RenameResult> RECORDS = {
    record(1, QStringLiteral("a.txt"), rename_status::SUCCESS, QStringLiteral("{details} 标题"), QString()),
    record(2, QStringLiteral("b.pdf"), rename_status::SKIPPED, QStringLiteral("（空）"), QStringLiteral("无首行")),
    record(3, QStringLiteral("c{x}.txt"), rename_status::FAILED, QStringLiteral("无法读取"), QStringLiteral("坏")),
};

QString read_text(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty string, which then fails the caller's comparison.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Brings Windows line endings back to "\n", the form build_report returns.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

class TestReportExport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, so no test sees files from another.
    void init();
    void no_results_warns_without_dialog();
    void export_writes_report();
    void unwritable_path_shows_error();
    void cancelled_dialog_writes_nothing();
    void clearing_list_disables_export();

private:
    // Feeds a finished run through the window's own slots and moves the output directory to
    // `dir` through its chooser, as a user would after the run.
    void run_and_choose(DocumentRenamerApp& window, const QString& dir);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReportExport::init()
{
    // Replacing the pointer destroys the previous directory object, which removes its files from
    // disk.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestReportExport::run_and_choose(DocumentRenamerApp& window, const QString& dir)
{
    {
        // The script lives only in this block, so it is finished before the chooser's script
        // starts.
        ModalScript summary({close_any()});
        for (const RenameResult& r : RECORDS)
            window.update_item_status(r);
        // The total is followed by the three outcome counts, 1 each, matching RECORDS.
        window.rename_finished({RECORDS.size(), 1, 1, 1, RECORDS});
    }
    QCOMPARE(window.results().size(), RECORDS.size());
    {
        ModalScript chooser({choose_directory(dir)});
        window.select_output_dir();
    }
    // A failed comparison returns only from this helper, so callers must check currentTestFailed()
    // before going on.
    QCOMPARE(window.output_dir(), dir);
}

void TestReportExport::no_results_warns_without_dialog()
{
    DocumentRenamerApp window;
    BoxView warning;
    ModalScript script({record_box(warning, window)});
    window.export_report();
    QCOMPARE(script.handled(), 1); // the warning, and no save dialog after it
    QCOMPARE(warning.title, QStringLiteral("警告"));
    QCOMPARE(warning.text, QStringLiteral("没有可导出的报告数据！"));
    QCOMPARE(warning.icon, QMessageBox::Warning);
}

void TestReportExport::export_writes_report()
{
    DocumentRenamerApp window;
    run_and_choose(window, m_dir->path());
    if (QTest::currentTestFailed())
        return;
    // A known text in the status bar makes it visible when, and whether, the export replaces it.
    window.statusBar()->showMessage(QStringLiteral("之前"));

    // The dialog is held open into the next second, so the header's time must differ from the name's.
    QDateTime name_time;
    // The braces must stay in the file name, and the missing extension shows whether one gets
    // added.
    const QString target = m_dir->filePath(QStringLiteral("报告{timestamp}"));
    DialogView dialog;
    BoxView done;
    {
        ModalScript script(
            {save_as(dialog,
                     target,
                     [&] {
                         // The prefix 重命名报告_ is 6 characters long and the timestamp after it is
                         // 15, as in 20260305_070809.
                         const QString name = QFileInfo(dialog.start_path).fileName();
                         name_time = QDateTime::fromString(name.mid(6, 15), QStringLiteral("yyyyMMdd_HHmmss"));
                         // Waits for the next full second: a name stamped 07:08:09 holds the
                         // dialog until 07:08:10. An unreadable time skips the wait and is
                         // reported by the check further down.
                         while (name_time.isValid() && QDateTime::currentDateTime() < name_time.addSecs(1))
                             QThread::msleep(10);
                     }),
             record_box(done, window)});
        window.export_report();
        QCOMPARE(script.handled(), 2);
    }
    QCOMPARE(dialog.caption, QStringLiteral("保存报告"));
    QCOMPARE(dialog.mode, QFileDialog::AcceptSave);
    QCOMPARE(QFileInfo(dialog.start_path).absolutePath(), QFileInfo(m_dir->path()).absoluteFilePath());
    QVERIFY2(QFileInfo(dialog.start_path).fileName().startsWith(QStringLiteral("重命名报告_")),
             qPrintable(dialog.start_path));
    QVERIFY2(name_time.isValid(), qPrintable(dialog.start_path));
    // Formatting the parsed time again must give the same name, which checks the whole name and
    // not just its prefix.
    QCOMPARE(QFileInfo(dialog.start_path).fileName(), report::default_file_name(name_time));
    QCOMPARE(dialog.filters, (QStringList {QStringLiteral("文本文件 (*.txt)"), QStringLiteral("所有文件 (*.*)")}));
    QCOMPARE(dialog.selected_filter, QStringLiteral("文本文件 (*.txt)"));

    QCOMPARE(done.title, QStringLiteral("成功"));
    QCOMPARE(done.text, QStringLiteral("报告导出成功！"));
    QCOMPARE(done.icon, QMessageBox::Information);
    QCOMPARE(done.status_while_open, QStringLiteral("之前")); // the status bar changes after the box
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("报告已保存到: ") + target);

    // No extension is added to the chosen path; the report names the directory chosen after the run.
    const QString text = read_text(target);
    // The time is the sixth line of the report. value() returns an empty string if the text is
    // shorter, so the next check fails cleanly.
    const QString time_line = text.split(QLatin1Char('\n')).value(5);
    QVERIFY2(time_line.startsWith(QStringLiteral("处理时间: ")), qPrintable(time_line));
    // The label with its colon and space is 6 characters long.
    const QDateTime header_time = QDateTime::fromString(time_line.mid(6), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A later time proves that the header is stamped after the dialog closes, not when the name is
    // proposed.
    QVERIFY2(header_time > name_time, qPrintable(time_line));
    // The header's own time is passed back in, so the entire text can be compared without knowing
    // the clock beforehand.
    QCOMPARE(text, report::build_report(RECORDS, m_dir->path(), header_time));

    // A second export of the same results differs only in its time line.
    const QString second = m_dir->filePath(QStringLiteral("second.txt"));
    DialogView again;
    BoxView done_again;
    {
        ModalScript script2({save_as(again, second), record_box(done_again, window)});
        window.export_report();
        QCOMPARE(script2.handled(), 2);
    }
    QStringList first_lines = text.split(QLatin1Char('\n'));
    QStringList second_lines = read_text(second).split(QLatin1Char('\n'));
    // Equal sizes are checked first, then the time line is dropped from both sides.
    QCOMPARE(second_lines.size(), first_lines.size());
    first_lines.removeAt(5);
    second_lines.removeAt(5);
    QCOMPARE(second_lines, first_lines);
    // Exporting must leave the results in place, or a further export would find nothing.
    QCOMPARE(window.results().size(), RECORDS.size());
}

void TestReportExport::unwritable_path_shows_error()
{
    DocumentRenamerApp window;
    run_and_choose(window, m_dir->path());
    if (QTest::currentTestFailed())
        return;
    window.statusBar()->showMessage(QStringLiteral("之前"));

    // The parent directory does not exist, so opening the file fails after the dialog has accepted
    // the path.
    const QString target = m_dir->filePath(QStringLiteral("missing/r.txt"));
    DialogView dialog;
    BoxView error;
    ModalScript script({save_as(dialog, target), record_box(error, window)});
    window.export_report();

    QCOMPARE(script.handled(), 2);
    QCOMPARE(error.title, QStringLiteral("错误"));
    QCOMPARE(error.icon, QMessageBox::Critical);
    const QString lead = QStringLiteral("导出报告失败: ") + target + QStringLiteral(": ");
    // The text must go beyond the path and colon, so the user also sees a reason.
    QVERIFY2(error.text.startsWith(lead) && error.text.size() > lead.size(), qPrintable(error.text));
    // A failed export leaves the status bar alone.
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("之前"));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("missing"))));
    QCOMPARE(window.results().size(), RECORDS.size());
}

void TestReportExport::cancelled_dialog_writes_nothing()
{
    DocumentRenamerApp window;
    run_and_choose(window, m_dir->path());
    if (QTest::currentTestFailed())
        return;
    window.statusBar()->showMessage(QStringLiteral("之前"));

    DialogView dialog;
    // An empty path makes the step reject the dialog.
    ModalScript script({save_as(dialog, QString())});
    window.export_report();
    QCOMPARE(script.handled(), 1); // no message after cancelling
    QVERIFY(QDir(m_dir->path()).isEmpty());
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("之前"));
}

void TestReportExport::clearing_list_disables_export()
{
    DocumentRenamerApp window;
    run_and_choose(window, m_dir->path());
    if (QTest::currentTestFailed())
        return;
    // Stays null if no button carries the label, which is checked before it is used.
    QPushButton* export_button = nullptr;
    const auto buttons = window.findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == QStringLiteral("导出报告"))
            export_button = button;
    }
    QVERIFY(export_button);
    // Being enabled after the run shows that clearing the list is what disables it.
    QVERIFY(export_button->isEnabled());
    window.clear_file_list();
    QVERIFY(!export_button->isEnabled());
    QCOMPARE(window.results().size(), RECORDS.size()); // the records stay; only the button stops exports
}

// Real dialogs are shown, so this needs a full widget application.
QTEST_MAIN(TestReportExport)
#include "test_report_export.moc"
