// The main window from the keyboard and through a screen reader: shortcuts that reach the same
// slots and the same dialogs as the buttons, the tab order, the visible focus and ticks, and the
// names and descriptions an assistive tool reads.
#include "app/document_renamer_app.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/modal_script.h"
#include "tests/support/test_files.h"
#include "tests/support/window_choosers.h"
#include "worker/rename_thread.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// Shortcuts and focus work only in the active window, so the tests call this before sending keys
// and again after a dialog has taken the activation. A failed QVERIFY returns from this helper
// alone: the failure is recorded, but the calling test runs on.
void show_active(DocumentRenamerApp& window)
{
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// Looked up by object name, so renaming the widget breaks these tests at run time, not at compile
// time. The result is null when nothing matches, and callers use it unchecked.
QListWidget* list_of(DocumentRenamerApp& window)
{
    return window.findChild<QListWidget*>(QStringLiteral("file_list_widget"));
}

QPushButton* named(DocumentRenamerApp& window, const char* name)
{
    return window.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Through the chooser; the window is active again afterwards, as for a person.
void add_files_shown(DocumentRenamerApp& window, const QStringList& paths)
{
    add_files(window, paths);
    show_active(window);
}

void choose_output_dir_shown(DocumentRenamerApp& window, const QString& dir)
{
    choose_output_dir(window, dir);
    show_active(window);
}

// How many pixels of the image are within a small distance of `color`.
int pixels_like(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The distance is the sum of the three channel differences, so blended edge pixels
            // still count. Against amber (255, 185, 0), a pixel of (250, 170, 10) gives 5 + 15 +
            // 10 = 30 and counts; white gives 0 + 70 + 255 = 325 and does not.
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - color.red()) + qAbs(pixel.green() - color.green())
                    + qAbs(pixel.blue() - color.blue())
                < 60)
                ++count;
        }
    }
    return count;
}

} // namespace

// QtTest runs the private slots in the order they are declared and feeds each test from the slot
// of the same name ending in _data, where there is one. Each test builds its own window, so no
// list, tick or result carries over from one to the next.
class TestWindowKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void shortcuts_open_the_buttons_dialogs_data();
    void shortcuts_open_the_buttons_dialogs();
    void ctrl_o_adds_the_chosen_files();
    void export_shortcut_follows_the_button();
    void start_shortcut_refused_during_a_run();
    void delete_key_on_the_list();
    void tool_tips_name_the_shortcuts_data();
    void tool_tips_name_the_shortcuts();
    void tab_order();
    void focus_and_ticks_are_visible();
    void accessible_names_and_descriptions();
};

void TestWindowKeyboard::shortcuts_open_the_buttons_dialogs_data()
{
    // Key and modifiers travel as plain ints and are cast back where the key is sent.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("title"); // of the dialog the button opens

    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << QStringLiteral("选择文档文件");
    QTest::newRow("Ctrl+Shift+O") << int(Qt::Key_O) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                  << QStringLiteral("选择包含文档的文件夹");
    QTest::newRow("Ctrl+L") << int(Qt::Key_L) << int(Qt::ControlModifier) << QStringLiteral("选择输出目录");
    // With an empty list the start button warns; its shortcuts do the same.
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << QStringLiteral("警告");
    // The keypad's Enter has its own key code and carries the keypad modifier, so a shortcut for
    // Return does not cover it by itself.
    QTest::newRow("Ctrl+Enter on the keypad")
        << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << QStringLiteral("警告");
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << QStringLiteral("警告");
}

void TestWindowKeyboard::shortcuts_open_the_buttons_dialogs()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, title);

    DocumentRenamerApp window;
    show_active(window);
    // The expected title also picks the helper: the warning is a message box to be closed with OK,
    // the other titles belong to file choosers.
    const bool message_box = title == QStringLiteral("警告");
    auto answer = message_box ? std::make_unique<DialogHelper>(QMessageBox::Ok)
                              : std::make_unique<DialogHelper>(QStringList()); // cancel
    // The helper has to exist before the key is sent, because the dialog is expected to open and
    // be answered within this call; the next line already asks whether it appeared.
    QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(answer->appeared());
    QCOMPARE(answer->seen().title, title);
    QCOMPARE(answer->seen().parent, &window);
    if (message_box)
        QCOMPARE(answer->seen().text, QStringLiteral("请先添加需要重命名的文件！"));
    // Neither a cancelled chooser nor the warning may leave anything in the list.
    QVERIFY(window.file_list().isEmpty());
}

void TestWindowKeyboard::ctrl_o_adds_the_chosen_files()
{
    // Declared before the window, so it is destroyed after it: the files exist for as long as the
    // window does.
    QTemporaryDir dir;
    const QString a = write_test_file(QDir(dir.path()).filePath(QStringLiteral("a.txt")), "甲");
    const QString b = write_test_file(QDir(dir.path()).filePath(QStringLiteral("b.txt")), "乙");
    DocumentRenamerApp window;
    show_active(window);
    DialogHelper chooser(QStringList {a, b});
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(chooser.appeared());
    // The order counts too: the list keeps the files as the chooser returned them.
    QCOMPARE(window.file_list(), QStringList({a, b}));
    QCOMPARE(list_of(window)->count(), 2);
}

void TestWindowKeyboard::export_shortcut_follows_the_button()
{
    QTemporaryDir dir;
    const QString a = write_test_file(QDir(dir.path()).filePath(QStringLiteral("a.txt")), "甲");
    DocumentRenamerApp window;
    show_active(window);

    // Before a run the export button is disabled, and so is its shortcut: no dialog opens.
    {
        ModalScript unexpected({});
        QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
        // Runs the event loop for a moment, so that a dialog opened by a queued event would be
        // caught as well, not just one opened during the key press.
        QTest::qWait(50);
        QCOMPARE(unexpected.handled(), 0);
    }

    add_files_shown(window, {a});
    // Another folder: a document in the output directory itself would be renamed in place, after a question.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    choose_output_dir_shown(window, dir.filePath(QStringLiteral("out")));
    {
        DialogHelper summary(QMessageBox::Ok);
        QTest::keyClick(&window, Qt::Key_F5);
        // The run works in its own thread and its summary comes up only while events are
        // processed, hence the retrying check with a generous limit.
        QTRY_VERIFY_WITH_TIMEOUT(summary.appeared(), 30000);
        QTRY_VERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("处理完成")));
        // Joins the worker before the results are read and long before the window goes; wait()
        // returns false if the thread has not ended within ten seconds.
        QVERIFY(window.rename_thread()->wait(10000));
    }
    QCOMPARE(window.results().size(), 1);
    // The summary box took the activation; without this the next shortcut might not reach the
    // window.
    show_active(window);

    // An empty choice cancels the save dialog, so the test checks how it opens without writing a
    // report.
    DialogHelper save(QStringList {});
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(save.appeared());
    QCOMPARE(save.seen().title, QStringLiteral("保存报告"));
    QCOMPARE(save.seen().accept_mode, QFileDialog::AcceptSave);
}

void TestWindowKeyboard::start_shortcut_refused_during_a_run()
{
    QTemporaryDir dir;
    const QString a = write_test_file(QDir(dir.path()).filePath(QStringLiteral("a.txt")), "甲");
    DocumentRenamerApp window;
    show_active(window);
    add_files_shown(window, {a});
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    choose_output_dir_shown(window, dir.filePath(QStringLiteral("out")));
    window.start_rename();
    // Kept for comparison after the key presses: a second run that put a new thread in place of
    // this one would show as a different pointer.
    RenameThread* running = window.rename_thread();
    QVERIFY(!named(window, "start_btn")->isEnabled());
    {
        // The run's end is not handled before the key is, so the button is still disabled.
        ModalScript unexpected({});
        QTest::keyClick(&window, Qt::Key_F5);
        QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
        // No qWait before these checks, unlike in the other tests that expect no dialog: it would
        // run the event loop, the run could end, and its summary would be counted as an unexpected
        // dialog.
        QCOMPARE(window.rename_thread(), running);
        QCOMPARE(unexpected.handled(), 0);
    }
    // Set up only after the script above has gone out of scope, so that just one helper is there
    // to answer the summary.
    DialogHelper summary(QMessageBox::Ok);
    QTRY_VERIFY_WITH_TIMEOUT(summary.appeared(), 30000);
    QVERIFY(window.rename_thread()->wait(10000));
    QCOMPARE(window.results().size(), 1);
}

void TestWindowKeyboard::delete_key_on_the_list()
{
    QTemporaryDir dir;
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        paths << write_test_file(QDir(dir.path()).filePath(QString::fromLatin1(name)), "x");
    DocumentRenamerApp window;
    show_active(window);
    add_files_shown(window, paths);
    QListWidget* list = list_of(window);

    // Elsewhere the key does nothing, so rows never go by surprise.
    list->item(0)->setCheckState(Qt::Checked);
    // A row is ticked at this point, so if the key did work from here it would have something to
    // delete and the confirmation would open.
    named(window, "start_btn")->setFocus();
    {
        ModalScript unexpected({});
        QTest::keyClick(named(window, "start_btn"), Qt::Key_Delete);
        QTest::qWait(50);
        QCOMPARE(unexpected.handled(), 0);
    }
    QCOMPARE(window.file_list().size(), 3);

    // On the list: the same hint and the same confirmation as the button.
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    // With no row ticked, the key must lead to the hint instead of the confirmation.
    list->item(0)->setCheckState(Qt::Unchecked);
    {
        DialogHelper hint(QMessageBox::Ok);
        QTest::keyClick(list, Qt::Key_Delete);
        QVERIFY(hint.appeared());
        QCOMPARE(hint.seen().title, QStringLiteral("提示"));
        QCOMPARE(hint.seen().text, QStringLiteral("请先勾选要删除的文件！"));
    }
    // Activating the window again gives the focus back to the list, which the Delete key depends
    // on.
    show_active(window);
    list->item(0)->setCheckState(Qt::Checked);
    // Rows 0 and 2 are ticked with a gap between them, because removing one shifts those below it:
    // once row 0 is gone, c.txt stands at index 1. Code that went on using the old numbers would
    // fail the check for b.txt as the sole survivor.
    list->item(2)->setCheckState(Qt::Checked);
    {
        DialogHelper no(QMessageBox::No);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(no.seen().title, QStringLiteral("确认删除"));
        QCOMPARE(no.seen().text, QStringLiteral("确定要删除选中的 2 个文件吗？"));
        // With No as the default button, a stray Enter keeps the files.
        QCOMPARE(no.seen().default_button, QMessageBox::No);
    }
    show_active(window);
    QCOMPARE(window.file_list().size(), 3);
    {
        DialogHelper yes(QMessageBox::Yes);
        QTest::keyClick(list, Qt::Key_Delete);
        QVERIFY(yes.appeared());
    }
    QCOMPARE(window.file_list(), QStringList({paths.at(1)}));
    // The captions are numbered afresh after a deletion: b.txt was second of three and now carries
    // number 1.
    QCOMPARE(list->item(0)->text(), QStringLiteral("1. b.txt"));
}

void TestWindowKeyboard::tool_tips_name_the_shortcuts_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("files") << QStringLiteral("select_files_btn") << QStringList {QStringLiteral("Ctrl+O")};
    QTest::newRow("folder") << QStringLiteral("select_folder_btn") << QStringList {QStringLiteral("Ctrl+Shift+O")};
    QTest::newRow("output") << QStringLiteral("select_output_btn") << QStringList {QStringLiteral("Ctrl+L")};
    QTest::newRow("start") << QStringLiteral("start_btn")
                           << QStringList {QStringLiteral("Ctrl+Enter"), QStringLiteral("F5")};
    QTest::newRow("export") << QStringLiteral("export_btn") << QStringList {QStringLiteral("Ctrl+E")};
    QTest::newRow("delete") << QStringLiteral("delete_btn") << QStringList {QStringLiteral("Del")};
}

void TestWindowKeyboard::tool_tips_name_the_shortcuts()
{
    // A plain substring check is enough to tell the two choosers apart, since "Ctrl+O" does not
    // occur within "Ctrl+Shift+O".
    QFETCH(QString, button);
    QFETCH(QStringList, keys);
    DocumentRenamerApp window;
    auto* target = window.findChild<QPushButton*>(button);
    QVERIFY(target);
    for (const QString& key : keys)
        QVERIFY2(target->toolTip().contains(key), qPrintable(target->toolTip()));
}

void TestWindowKeyboard::tab_order()
{
    QTemporaryDir dir;
    const QString a = write_test_file(QDir(dir.path()).filePath(QStringLiteral("a.txt")), "甲");
    DocumentRenamerApp window;
    show_active(window);
    add_files_shown(window, {a});
    named(window, "select_files_btn")->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(named(window, "select_files_btn")->hasFocus());

    QStringList visited {QApplication::focusWidget()->objectName()};
    // The limit lies well above the 16 stops expected, so a tab chain that never returns to its
    // start ends in a failed comparison, not an endless loop.
    for (int i = 0; i < 30; ++i) {
        // Tab goes to whichever widget has the focus now, as it would from a real keyboard;
        // sending it to the first button each time would not walk the chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        if (name == visited.first())
            break;
        visited << name;
    }
    // Commands top to bottom (the disabled export button is passed over), then the list and its
    // buttons, then the statistics and the log's button; then round again.
    QCOMPARE(visited,
             QStringList({QStringLiteral("select_files_btn"),
                          QStringLiteral("select_folder_btn"),
                          QStringLiteral("clear_list_btn"),
                          QStringLiteral("include_subfolders_cb"),
                          QStringLiteral("select_output_btn"),
                          QStringLiteral("recent_output_btn"),
                          QStringLiteral("keep_original_cb"),
                          QStringLiteral("start_btn"),
                          QStringLiteral("undo_btn"),
                          QStringLiteral("sort_btn"),
                          QStringLiteral("file_list_widget"),
                          QStringLiteral("select_all_btn"),
                          QStringLiteral("unselect_all_btn"),
                          QStringLiteral("delete_btn"),
                          QStringLiteral("stats_text"),
                          QStringLiteral("run_log_toggle")}));
}

void TestWindowKeyboard::focus_and_ticks_are_visible()
{
    QTemporaryDir dir;
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt"})
        paths << write_test_file(QDir(dir.path()).filePath(QString::fromLatin1(name)), "x");
    DocumentRenamerApp window;
    show_active(window);
    add_files_shown(window, paths);

    // A focused button wears an amber ring; the others do not.
    QPushButton* start = named(window, "start_btn");
    const QColor ring(0xff, 0xb9, 0x00);
    // Checked before the button gets the focus, so the pixels counted below can come only from the
    // ring and not from its normal colours.
    QCOMPARE(pixels_like(start->grab().toImage(), ring), 0);
    start->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(start->hasFocus());
    // A ring one pixel thick on a button 200 pixels wide has about 400 pixels in its top and
    // bottom edges alone, so more than one width rules out a stray patch or a single underline.
    QVERIFY(pixels_like(start->grab().toImage(), ring) > start->width());

    // A ticked row shows its dark tick whether highlighted or not; an unticked highlighted row none.
    QListWidget* list = list_of(window);
    const QColor tick(0x00, 0x45, 0x78);
    // Grabs just the leftmost 40 pixels of the row, where the check box is drawn, which keeps most
    // of the file name out of the count.
    auto row_image = [list](int row) {
        const QRect rect = list->visualItemRect(list->item(row));
        return list->viewport()->grab(QRect(rect.topLeft(), QSize(40, rect.height()))).toImage();
    };
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setSelected(true);
    QVERIFY(pixels_like(row_image(0), tick) > 5);
    // Also shows that the highlight colour itself is not mistaken for the tick; otherwise the last
    // check would prove nothing.
    QCOMPARE(pixels_like(row_image(1), tick), 0);
    list->item(1)->setCheckState(Qt::Checked);
    QVERIFY(pixels_like(row_image(1), tick) > 5);
}

void TestWindowKeyboard::accessible_names_and_descriptions()
{
    DocumentRenamerApp window;
    show_active(window);
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Labels are not in this selection; the one that matters here, the file count, is checked
        // by name at the end.
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QListWidget*>(widget)
            || qobject_cast<QProgressBar*>(widget) || qobject_cast<QTextEdit*>(widget)
            || qobject_cast<QPlainTextEdit*>(widget);
        // Qt's own helpers (the menu bar's overflow button) are Qt's to describe.
        if (!control || widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // The interface belongs to Qt's own cache, so it must not be deleted here.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
        QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(), qPrintable(widget->objectName()));
    }
    auto name_of = [&window](const char* object_name) {
        return QAccessible::queryAccessibleInterface(window.findChild<QWidget*>(QString::fromLatin1(object_name)))
            ->text(QAccessible::Name);
    };
    // These three have no caption of their own to fall back on, so their names have to be set
    // explicitly.
    QCOMPARE(name_of("file_list_widget"), QStringLiteral("文件列表"));
    QCOMPARE(name_of("progress_bar"), QStringLiteral("处理进度"));
    QCOMPARE(name_of("stats_text"), QStringLiteral("处理统计"));
    // Captions stay the names, so a reader hears what the button says now.
    QCOMPARE(name_of("start_btn"), QStringLiteral("开始重命名"));
    // A fixed accessible name on the button would still read as the old caption after this change,
    // and the next check would fail.
    named(window, "start_btn")->setText(QStringLiteral("处理中..."));
    QCOMPARE(name_of("start_btn"), QStringLiteral("处理中..."));
    QCOMPARE(name_of("file_count_label"), QStringLiteral("已添加: 0 个文件"));
}

// Supplies main() with a QApplication, which widgets need. The .moc include has to follow because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestWindowKeyboard)
#include "test_window_keyboard.moc"
