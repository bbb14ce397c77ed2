// The main window as a user drives it: its look, the document list, and whole runs over real
// text files with the real worker. Dialogs are answered through their real widgets.
#include "app/document_renamer_app.h"
#include "parser/parser_pool.h"
#include "reader/ocr/ocr_session.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/test_files.h"
#include "tests/support/window_choosers.h"
#include "worker/rename_thread.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

// Drives a DocumentRenamerApp inside the test process and checks what it shows, what it records
// and what lands on disk. A typical test fills the list from a temporary folder through add_files
// or add_folder, sets an output directory, calls start_rename and lets finish_run spin the event
// loop until the worker's results have been delivered. A DialogHelper has to exist before the
// event loop can open the modal box it answers, or the test would hang there. One test starts this
// same program again as a child process. The metatype declaration lets data-driven tests keep a
// message box button in a column.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// Compared with the whole text of the question box in confirmation(), so the blank line between
// the two sentences counts as well.
const QString CONFIRM_TEXT = QStringLiteral("此操作将修改原文件名，是否继续？\n\n勾选'保留原文件'可创建副本。");
// The environment variable that hands the prepared folder from close_during_run_exits_cleanly to
// its child process. Its presence is also how the child test knows that it should run rather than
// skip.
const char* const CLOSE_CHILD_DIR = "CORVANEL_CLOSE_DURING_RUN_DIR";

// Reads the raw bytes, without text mode, so that comparisons also cover line endings. A file that
// can't be opened yields a marker instead of an empty array, so it can't be mistaken for an empty
// document and shows up plainly in a failed comparison.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

QStringList entries(const QString& dir)
{
    // Hidden and system entries are included so that a leftover temporary file, a FIFO or a
    // dangling link would show up and break the comparison. Sorting by name lets tests compare
    // with a fixed list whatever order the disk returns.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Finds a button by its exact caption, which must be the one shown at that moment: the start
// button, for instance, reads 处理中... while a run goes on. The first match wins.
QPushButton* button_with_text(DocumentRenamerApp& window, const QString& text)
{
    for (QPushButton* btn : window.findChildren<QPushButton*>()) {
        if (btn->text() == text)
            return btn;
    }
    // QVERIFY can't be used here, since it leaves with a plain return and this function has to
    // return a pointer. A missing button therefore aborts the whole test program with the caption
    // in the message.
    qFatal("no button %s", qPrintable(text));
}

// Gives the check state of the rows from top to bottom, so that one comparison covers both the
// number of rows and their ticks.
QList<Qt::CheckState> row_ticks(DocumentRenamerApp& window)
{
    QList<Qt::CheckState> ticks;
    auto* list = field<QListWidget>(window, "file_list_widget");
    for (int row = 0; row < list->count(); ++row)
        ticks << list->item(row)->checkState();
    return ticks;
}

void tick(DocumentRenamerApp& window, int row)
{
    // Sets the state on the item directly, without a mouse click. The row counts from 0 and must
    // exist, as item() returns null outside the list.
    field<QListWidget>(window, "file_list_widget")->item(row)->setCheckState(Qt::Checked);
}

void choose_output_dir_checked(DocumentRenamerApp& window, const QString& dir)
{
    choose_output_dir(window, dir);
    // The window must report the very path that was chosen, since later checks look for files
    // there. A failed QCOMPARE marks the test as failed but returns from this helper alone, so the
    // caller carries on.
    QCOMPARE(window.output_dir(), dir);
}

// The controls a run disables, and those it leaves alone.
QList<QWidget*> run_locked(DocumentRenamerApp& window)
{
    // export_btn differs from the other five: it is also disabled while no run has taken place.
    // Tests of an idle window therefore expect it off and the rest on, while after a finished run
    // all six are expected on.
    return {field<QPushButton>(window, "start_btn"),
            field<QPushButton>(window, "export_btn"),
            field<QPushButton>(window, "select_all_btn"),
            field<QPushButton>(window, "unselect_all_btn"),
            field<QPushButton>(window, "delete_btn"),
            field<QListWidget>(window, "file_list_widget")};
}

QList<QWidget*> always_enabled(DocumentRenamerApp& window)
{
    // These have to stay usable while the worker runs. clearing_during_run depends on it, because
    // click() on a disabled button does nothing.
    return {button_with_text(window, QStringLiteral("选择文件")),
            button_with_text(window, QStringLiteral("选择文件夹")),
            button_with_text(window, QStringLiteral("清空列表")),
            button_with_text(window, QStringLiteral("选择输出目录")),
            field<QCheckBox>(window, "keep_original_cb"),
            window.menuBar()};
}

// Waits for the summary box of a run already started, answers it, and waits for the status bar.
void finish_run(DocumentRenamerApp& window, DialogHelper& summary)
{
    // The QTRY macros keep the event loop turning while they wait, which is what delivers the
    // worker's queued results and opens the box. The caller must have built the helper by now.
    // Waiting for the box first also matters on a second run, when a text left by the previous run
    // can't pass for the new one.
    QTRY_VERIFY_WITH_TIMEOUT(summary.appeared(), 30000);
    QTRY_VERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("处理完成")));
    // The summary can appear while the thread is still on its way out of its function. Waiting for
    // its real end means the window is destroyed, or a new run begun, with no worker running.
    QVERIFY(window.rename_thread()->wait(10000));
}

// One block of a style sheet: the selector and its declarations in written order. The order is
// part of what gets compared.
struct StyleRule
{
    QString selector;
    QStringList declarations;
};

// Splits a sheet into rules well enough for plain blocks, without support for comments or for
// braces inside values. For example "QLabel { color: #333; }" becomes the selector "QLabel" with
// the single declaration "color: #333;".
QList<StyleRule> parse_style_sheet(const QString& sheet)
{
    QList<StyleRule> rules;
    for (const QString& block : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        // The text after the last closing brace is usually a line break or spaces. SkipEmptyParts
        // drops only parts of zero length, so without this test such a remainder would become a
        // rule with an empty selector.
        if (block.trimmed().isEmpty())
            continue;
        const int brace = block.indexOf(QLatin1Char('{'));
        StyleRule rule;
        rule.selector = block.left(brace).trimmed();
        for (const QString& declaration : block.mid(brace + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // simplified() folds line breaks and indentation into single spaces, so layout doesn't
            // affect the comparison. The semicolon eaten by split() is put back, which also makes
            // a last declaration written without one equal to one written with it.
            if (!declaration.trimmed().isEmpty())
                rule.declarations << declaration.simplified() + QLatin1Char(';');
        }
        rules << rule;
    }
    return rules;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not a test itself: it supplies the rows for the test of the same name. The class has no fields,
// so tests share nothing through it and one can be run alone by its name, as the child process
// does.
class TestDocumentRenamerApp : public QObject
{
    Q_OBJECT

private slots:
    void fresh_window();
    void style_sheet();
    void labels_and_buttons_look();
    void help_menu();
    void options_menu_ocr_toggle();
    void recognised_row_says_so();

    void select_files_chooser_and_duplicates();
    void select_files_cancelled_changes_nothing();
    void select_folder_takes_supported_top_level_files();
#ifndef Q_OS_WIN
    // FIFOs, device files and symbolic links: POSIX only.
    void special_files_chosen_fail_and_the_folder_scan_leaves_them_out();
#endif
    void delete_ticked_rows_data();
    void delete_ticked_rows();
    void delete_without_ticks_shows_hint();
    void select_output_dir();

    void start_with_empty_list_warns();
    void confirmation_data();
    void confirmation();
    void whole_run_rows_marks_and_summary();
    void progress_percentages_data();
    void progress_percentages();
    void second_run_over_renamed_files();
    void clearing_during_run();
    void close_during_run_exits_cleanly();
    // Qt Test also calls this slot in an ordinary run, where it skips itself. It does its work
    // when the test above starts the program with this name as argument.
    void close_during_run_child();
};

void TestDocumentRenamerApp::fresh_window()
{
    DocumentRenamerApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Corvanel v1.0"));
    // 100, 100, 1000 × 700 where the screen holds it; a smaller screen (as the offscreen one of
    // 800 × 600) gets a window inside its available area instead.
    const QRect available = window.screen()->availableGeometry();
    // geometry() leaves out the window frame, so the margins reserve room for borders and title
    // bar. The area needed runs from 92 to 1108 across and from 68 to 808 down. A screen of 800 ×
    // 600 can't hold that, so there the whole frame just has to lie inside the available area.
    if (available.contains(QRect(100, 100, 1000, 700).marginsAdded(QMargins(8, 32, 8, 8))))
        QCOMPARE(window.geometry(), QRect(100, 100, 1000, 700));
    else
        QVERIFY(available.contains(window.frameGeometry()));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("就绪"));
    QVERIFY(window.file_list().isEmpty());
    QVERIFY(window.results().isEmpty());
    // No worker object exists before the first run. Other tests rely on this null pointer as the
    // sign that a refused start created no thread.
    QCOMPARE(window.rename_thread(), nullptr);

    QCOMPARE(field<QLabel>(window, "file_count_label")->text(), QStringLiteral("已添加: 0 个文件"));
    QCOMPARE(field<QLabel>(window, "output_dir_label")->text(), QStringLiteral("输出目录: ") + window.output_dir());
    QCOMPARE(field<QLabel>(window, "current_file_label")->text(), QStringLiteral("当前文件: 无"));
    QVERIFY(field<QCheckBox>(window, "keep_original_cb")->isChecked());
    QCOMPARE(field<QCheckBox>(window, "keep_original_cb")->toolTip(),
             QStringLiteral("勾选后会在新目录创建副本，不修改原文件"));
    QCOMPARE(field<QPushButton>(window, "start_btn")->text(), QStringLiteral("开始重命名"));
    // QProgressBar stands one below its minimum of 0 until a value is set. The first real
    // percentage is therefore a change, which progress_percentages counts on.
    QCOMPARE(field<QProgressBar>(window, "progress_bar")->value(), -1); // empty, never set
    QCOMPARE(field<QListWidget>(window, "file_list_widget")->count(), 0);
    QVERIFY(field<QTextEdit>(window, "stats_text")->toPlainText().isEmpty());
    QVERIFY(field<QTextEdit>(window, "stats_text")->isReadOnly());
    QCOMPARE(field<QTextEdit>(window, "stats_text")->maximumHeight(), 100);

    // export_btn is the only control disabled at start.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Walks the whole widget tree rather than a fixed list, so a button added later is checked
        // too. QAbstractButton covers push buttons and check boxes alike, and the object name goes
        // into the failure message.
        if (widget->objectName() == QLatin1String("export_btn"))
            QVERIFY(!widget->isEnabled());
        else if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QListWidget*>(widget))
            QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
    }

    // Commands on the left, preview on the right, in the splitter's proportions.
    auto* splitter = window.findChild<QSplitter*>();
    // Stops here if there is no splitter, as the lines below dereference the pointer.
    QVERIFY(splitter);
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->count(), 2);
    QVERIFY(splitter->widget(0)->isAncestorOf(field<QPushButton>(window, "start_btn")));
    QVERIFY(splitter->widget(1)->isAncestorOf(field<QListWidget>(window, "file_list_widget")));
    const QList<int> sizes = splitter->sizes();
    // Checks a ratio of 3 to 7 by cross-multiplying, which avoids division. With 1000 pixels,
    // 300/700 gives 2100 − 2100 = 0 and 301/699 gives 2107 − 2097 = 10, both accepted, while
    // 302/698 gives 20 and fails. The tolerance thus absorbs about one pixel of rounding.
    QVERIFY2(qAbs(sizes.at(0) * 7 - sizes.at(1) * 3) <= 10,
             qPrintable(QStringLiteral("%1/%2").arg(sizes.at(0)).arg(sizes.at(1))));
}

void TestDocumentRenamerApp::style_sheet()
{
    DocumentRenamerApp window;
    // Written in the form parse_style_sheet produces: single spaces and a semicolon after each
    // declaration. A declaration moved within its block makes the comparison fail.
    const QList<StyleRule> expected = {
        {QStringLiteral("QMainWindow"), {QStringLiteral("background-color: #f5f5f5;")}},
        {QStringLiteral("QPushButton"),
         {QStringLiteral("background-color: #0078D7;"),
          QStringLiteral("color: white;"),
          QStringLiteral("border: none;"),
          QStringLiteral("border-radius: 5px;"),
          QStringLiteral("font-size: 13px;"),
          QStringLiteral("padding: 5px;")}},
        {QStringLiteral("QPushButton:hover"), {QStringLiteral("background-color: #005A9E;")}},
        {QStringLiteral("QPushButton:pressed"), {QStringLiteral("background-color: #004578;")}},
        {QStringLiteral("QPushButton:disabled"),
         {QStringLiteral("background-color: #cccccc;"), QStringLiteral("color: #666666;")}},
        {QStringLiteral("QLabel"), {QStringLiteral("color: #333;")}},
        {QStringLiteral("QListWidget"),
         {QStringLiteral("border: 1px solid #ddd;"),
          QStringLiteral("border-radius: 5px;"),
          QStringLiteral("background-color: white;")}},
        {QStringLiteral("QListWidget::item"), {QStringLiteral("padding: 5px;")}},
        {QStringLiteral("QListWidget::item:selected"),
         {QStringLiteral("background-color: #0078D7;"), QStringLiteral("color: white;")}},
        {QStringLiteral("QProgressBar"),
         {QStringLiteral("border: 1px solid #ddd;"),
          QStringLiteral("border-radius: 5px;"),
          QStringLiteral("text-align: center;"),
          QStringLiteral("background-color: white;")}},
        {QStringLiteral("QProgressBar::chunk"),
         {QStringLiteral("background-color: #0078D7;"), QStringLiteral("border-radius: 3px;")}},
        {QStringLiteral("QTextEdit"),
         {QStringLiteral("border: 1px solid #ddd;"),
          QStringLiteral("border-radius: 5px;"),
          QStringLiteral("background-color: #fafafa;")}},
    };
    // The sheet sits on the window, not on the application.
    QVERIFY(qApp->styleSheet().isEmpty());
    // The twelve rules come first and as written; rules for the focus indicator follow them.
    const QList<StyleRule> actual = parse_style_sheet(window.styleSheet());
    // Must come before the loop, which indexes the actual list by the expected one's positions.
    // Extra rules at the end are allowed, missing ones are not.
    QVERIFY(actual.size() >= expected.size());
    // Comparing by position matters for more than tidiness. Among Qt style rules of equal weight
    // the later one wins, so the pressed rule has to follow the hover rule: a button held down by
    // the mouse matches both.
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(actual.at(i).selector, expected.at(i).selector);
        QCOMPARE(actual.at(i).declarations, expected.at(i).declarations);
    }
}

void TestDocumentRenamerApp::labels_and_buttons_look()
{
    DocumentRenamerApp window;
    window.show();
    // Colours and fonts from a style sheet reach a widget's palette and font when it is polished,
    // which showing the window brings about. The checks below read the values after that point.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QColor grey(0x66, 0x66, 0x66);
    const QColor dark(0x33, 0x33, 0x33);
    for (const char* name : {"file_count_label", "output_dir_label", "current_file_label"}) {
        auto* label = field<QLabel>(window, name);
        // Asks for the role the label really paints its text with, so the check holds whether or
        // not that is the default text role.
        QCOMPARE(label->palette().color(label->foregroundRole()), grey);
    }
    QLabel* formats = nullptr;
    QLabel* heading = nullptr;
    // These two labels are found by their text instead of a name, so a changed caption shows up as
    // a null pointer in the check after the loop.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("支持格式: docx, pdf, txt, doc"))
            formats = label;
        if (label->text() == QStringLiteral("功能区域"))
            heading = label;
    }
    QVERIFY(formats && heading);
    QCOMPARE(formats->palette().color(formats->foregroundRole()), grey);
    QCOMPARE(formats->font().pixelSize(), 11);
    QCOMPARE(heading->palette().color(heading->foregroundRole()), dark);
    QCOMPARE(heading->font().family(), QStringLiteral("Arial"));
    QCOMPARE(heading->font().pointSize(), 14);
    QVERIFY(heading->font().bold());

    // However tall the window, the groups keep to the top of the left panel and the
    // supported-formats line to its bottom.
    auto* left = window.findChild<QSplitter*>()->widget(0);
    auto* start = field<QPushButton>(window, "start_btn");
    // At the width it asks for: the offscreen screen opens it narrower, where the output directory
    // wraps onto more lines. Tall enough for the panel's gaps at their full height whatever the
    // font (on a shorter screen they give way, as they should); let the layout they ask for settle.
    window.resize(1000, 900);
    // The panel is shorter than the window by at least the menu bar and status bar, hence a limit
    // of 800 for a window of 900, and below of 1000 for one of 1200. Polling is needed because a
    // resize may take effect later than the call.
    QTRY_COMPARE(left->height() > 800, true);
    // The height can be right before wrapped labels have found their final number of lines. The
    // pause lets that finish, as the position read next is the reference for the taller window.
    QTest::qWait(100);
    const int start_top = start->mapTo(left, QPoint(0, 0)).y();
    window.resize(1000, 1200);
    QTRY_COMPARE(left->height() > 1000, true);
    // Both positions are measured inside the left panel, so the window's place on the screen
    // doesn't matter. Equality after growing by 300 pixels shows that the extra height went below
    // the button and not between the groups.
    QCOMPARE(start->mapTo(left, QPoint(0, 0)).y(), start_top);
    // The point at the label's full height is its lower edge. What remains between it and the
    // panel's lower edge must be under 20 pixels, enough for a layout margin but not for stretched
    // space.
    const int formats_bottom = formats->mapTo(left, QPoint(0, formats->height())).y();
    QVERIFY2(left->height() - formats_bottom < 20, qPrintable(QString::number(left->height() - formats_bottom)));

    // The window's button rule: 13-pixel text, while start_btn keeps its Arial bold.
    QCOMPARE(start->font().pixelSize(), 13);
    QCOMPARE(start->font().family(), QStringLiteral("Arial"));
    QVERIFY(start->font().bold());

    // export_btn starts grey, start_btn blue: sample the painted background above the caption.
    auto* export_button = field<QPushButton>(window, "export_btn");
    // grab() renders the button itself instead of copying the screen, so a window lying on top
    // can't spoil the sample.
    const QImage disabled = export_button->grab().toImage();
    // The middle column stays clear of the rounded corners, and row 2 lies just inside the upper
    // edge, above the text. A single pixel there is plain background colour.
    QCOMPARE(QColor(disabled.pixel(disabled.width() / 2, 2)), QColor(0xcc, 0xcc, 0xcc));
    const QImage enabled = start->grab().toImage();
    QCOMPARE(QColor(enabled.pixel(enabled.width() / 2, 2)), QColor(0x00, 0x78, 0xd7));
}

void TestDocumentRenamerApp::help_menu()
{
    DocumentRenamerApp window;
    // actions() returns the top-level menus from left to right, so the indexes below also fix
    // their order.
    const QList<QAction*> menus = window.menuBar()->actions();
    // The Options and Records menus stand before it; Help stays last, as in every desktop program.
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus.at(1)->text(), QStringLiteral("记录(&R)"));
    QCOMPARE(menus.at(2)->text(), QStringLiteral("帮助(&H)"));
    const QList<QAction*> actions = menus.at(2)->menu()->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("访问官网(&W)"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("使用说明(&U)"));
    QCOMPARE(actions.at(2)->text(), QStringLiteral("关于(&A)"));
    // An empty key sequence means that the entry has no shortcut. F1 belongs to the usage entry
    // alone, which keeps it from being ambiguous within this menu.
    QCOMPARE(actions.at(0)->shortcut(), QKeySequence());
    QCOMPARE(actions.at(1)->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(actions.at(2)->shortcut(), QKeySequence());
    for (QAction* action : actions) {
        QVERIFY(!action->isSeparator());
        QCOMPARE(action->parent(), &window);
    }
}

// Off by default; offered exactly where the recognition module loads, and otherwise says why not.
void TestDocumentRenamerApp::options_menu_ocr_toggle()
{
    DocumentRenamerApp window;
    const QAction* menu = window.menuBar()->actions().at(0);
    QCOMPARE(menu->text(), QStringLiteral("选项(&O)"));
    // A QMenu doesn't show the tooltips of its entries unless told to. Without this the user would
    // see a greyed-out OCR entry and not the reason for it.
    QVERIFY(menu->menu()->toolTipsVisible());
    const QList<QAction*> actions = menu->menu()->actions();
    // The count includes the separator at index 4 and the submenu entry at index 5. Indexes 0 to 3
    // are the OCR, title, pattern and full-width entries, and a new entry in between would shift
    // the checks below.
    QCOMPARE(actions.size(), 6);
    // How many documents are read at once: the pool's own choice in a fresh profile.
    QVERIFY(actions.at(4)->isSeparator());
    QMenu* reading = actions.at(5)->menu();
    QVERIFY(reading);
    QCOMPARE(actions.at(5)->text(), QStringLiteral("同时读取的文档数"));
    QStringList counts;
    // Appending a mark to the checked entry puts captions, order and selection into one
    // comparison. The expected list has the mark on the automatic choice alone, so a second
    // checked entry would fail too.
    for (const QAction* count : reading->actions())
        counts << count->text() + (count->isChecked() ? QStringLiteral(" ✓") : QString());
    QCOMPARE(counts,
             QStringList({QStringLiteral("自动（%1 个） ✓").arg(ParserPool::default_size()),
                          QStringLiteral("1 个（逐个读取）"),
                          QStringLiteral("2 个"),
                          QStringLiteral("4 个"),
                          QStringLiteral("8 个")}));
    // The title mode is off in a fresh profile: names are first lines.
    QCOMPARE(actions.at(1), window.smart_title_toggle());
    QCOMPARE(actions.at(1)->text(), QStringLiteral("智能标题"));
    QVERIFY(actions.at(1)->isCheckable() && !actions.at(1)->isChecked());
    // The pattern is "{标题}" and forbidden characters become "_" in a fresh profile: today's names.
    QCOMPARE(actions.at(2), window.name_pattern_editor());
    QCOMPARE(actions.at(2)->text(), QStringLiteral("命名格式…"));
    QVERIFY(!actions.at(2)->isCheckable());
    QCOMPARE(window.name_style().pattern, QStringLiteral("{标题}"));
    QCOMPARE(actions.at(3), window.full_width_toggle());
    QCOMPARE(actions.at(3)->text(), QStringLiteral("非法字符替换为全角字符"));
    QVERIFY(actions.at(3)->isCheckable() && !actions.at(3)->isChecked());
    QVERIFY(!window.name_style().full_width);
    QAction* ocr = actions.at(0);
    QCOMPARE(ocr, window.ocr_toggle());
    QCOMPARE(ocr->text(), QStringLiteral("识别扫描件文字 (OCR)"));
    QVERIFY(ocr->isCheckable());
    QVERIFY(!ocr->isChecked());
    // An empty optional means that recognition can be used; otherwise it holds the reason. The
    // check adapts to the machine: the entry is enabled exactly when there is no reason, and the
    // tooltip must contain either the reason or the advice to check the result.
    const std::optional<QString> unavailable = ocr::OcrSession::unavailable_reason();
    QCOMPARE(ocr->isEnabled(), !unavailable);
    if (unavailable)
        QVERIFY2(ocr->toolTip().contains(*unavailable), qPrintable(ocr->toolTip()));
    else
        QVERIFY2(ocr->toolTip().contains(QStringLiteral("请核对")), qPrintable(ocr->toolTip()));
}

void TestDocumentRenamerApp::recognised_row_says_so()
{
    // Without the module there is nothing to recognise the scan with, so the test is reported as
    // skipped instead of failed.
    if (ocr::OcrSession::unavailable_reason())
        QSKIP("no OCR module in this build");
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QString scan = root.filePath(QStringLiteral("scan.pdf"));
    // The scan is copied into the temporary folder, so the run works on that copy and the shared
    // test data stays out of it.
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/pdf/scan-latin.pdf"), scan));

    DocumentRenamerApp window;
    add_files(window, {scan});
    choose_output_dir_checked(window, out);
    // Has to be switched on before start_rename, since the option is off by default and this name
    // can come from nowhere but recognised text. The keep-original box stays ticked, so no
    // question interrupts the start.
    window.ocr_toggle()->setChecked(true);
    window.start_rename();
    DialogHelper summary(QMessageBox::Ok);
    finish_run(window, summary);

    QCOMPARE(row_texts(window), QStringList({QStringLiteral("✓ [1] scan.pdf -> Service Agreement.pdf")}));
    const QString tip = field<QListWidget>(window, "file_list_widget")->item(0)->toolTip();
    // A recognised name can be wrong, so although the row counts as a success, its tooltip must
    // give both the OCR remark and the new name. The result record carries the same remark as its
    // reason.
    QVERIFY2(tip.contains(OCR_REASON) && tip.contains(QStringLiteral("Service Agreement")), qPrintable(tip));
    QCOMPARE(window.results().at(0).reason, OCR_REASON);
}

void TestDocumentRenamerApp::select_files_chooser_and_duplicates()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.xlsx")); // any file may be picked
    write_test_file(a, "x");
    write_test_file(b, "y");

    DocumentRenamerApp window;
    {
        // The helper is given the paths to return from the chooser. The surrounding braces end its
        // life before add_files opens further choosers.
        DialogHelper chooser(QStringList {a, b});
        window.select_files();
        QVERIFY(chooser.appeared());
        QCOMPARE(chooser.seen().class_name, QStringLiteral("QFileDialog"));
        QCOMPARE(chooser.seen().parent, &window);
        QCOMPARE(chooser.seen().title, QStringLiteral("选择文档文件"));
        QCOMPARE(chooser.seen().file_mode, QFileDialog::ExistingFiles);
        // The four formats' entries as they always were; the formats added since beside them.
        const QString supported = QStringLiteral("支持的文件 (*.docx *.pdf *.txt *.doc *.wps *.ofd *.rtf *.odt)");
        QCOMPARE(chooser.seen().name_filters,
                 QStringList({supported,
                              QStringLiteral("Word文档 (*.docx *.doc)"),
                              QStringLiteral("PDF文件 (*.pdf)"),
                              QStringLiteral("文本文件 (*.txt)"),
                              QStringLiteral("WPS文字 (*.wps)"),
                              QStringLiteral("OFD文件 (*.ofd)"),
                              QStringLiteral("RTF文档 (*.rtf)"),
                              QStringLiteral("OpenDocument文本 (*.odt)"),
                              QStringLiteral("所有文件 (*.*)")}));
        // The filter covering the supported formats has to be the one preselected, not merely the
        // first in the list.
        QCOMPARE(chooser.seen().selected_name_filter, supported);
    }
    QCOMPARE(window.file_list(), QStringList({a, b}));
    QCOMPARE(row_texts(window), QStringList({QStringLiteral("1. a.txt"), QStringLiteral("2. b.xlsx")}));
    QCOMPARE(row_ticks(window), QList<Qt::CheckState>({Qt::Unchecked, Qt::Unchecked}));
    QCOMPARE(field<QLabel>(window, "file_count_label")->text(), QStringLiteral("已添加: 2 个文件"));

    // The same two again add nothing, but the rows are rebuilt: the tick is gone.
    tick(window, 1);
    // Given in reverse order to show that paths already listed keep their places: the list remains
    // a, b.
    add_files(window, {b, a});
    QCOMPARE(window.file_list(), QStringList({a, b}));
    QCOMPARE(row_ticks(window), QList<Qt::CheckState>({Qt::Unchecked, Qt::Unchecked}));
    QCOMPARE(field<QLabel>(window, "file_count_label")->text(), QStringLiteral("已添加: 2 个文件"));

    // A path the chooser returns twice is listed once.
    const QString c = write_test_file(dir.filePath(QStringLiteral("c.txt")), "w");
    add_files(window, {c, c});
    QCOMPARE(window.file_list(), QStringList({a, b, c}));

    // Same name from another folder: a second row with the same name and its own number.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("other")));
    const QString other_a = dir.filePath(QStringLiteral("other/a.txt"));
    write_test_file(other_a, "z");
    add_files(window, {other_a});
    // Duplicates are recognised by full path and not by file name, so both a.txt files are kept.
    QCOMPARE(window.file_list(), QStringList({a, b, c, other_a}));
    QCOMPARE(row_texts(window).last(), QStringLiteral("4. a.txt"));
}

void TestDocumentRenamerApp::select_files_cancelled_changes_nothing()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    write_test_file(a, "x");
    DocumentRenamerApp window;
    add_files(window, {a});
    // The tick serves as a tracer. Rebuilding the rows clears ticks, so one that survives shows
    // that a cancelled chooser didn't touch the list at all.
    tick(window, 0);

    for (int chooser = 0; chooser < 2; ++chooser) {
        // An empty answer stands for cancelling. The helper is created anew on each pass, one for
        // the file chooser and one for the folder chooser.
        DialogHelper cancel(QStringList {});
        if (chooser == 0)
            window.select_files();
        else
            window.select_folder();
    }
    QCOMPARE(window.file_list(), QStringList({a}));
    QCOMPARE(row_ticks(window), QList<Qt::CheckState>({Qt::Checked})); // not even rebuilt
}

void TestDocumentRenamerApp::select_folder_takes_supported_top_level_files()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    // The first two names check that the suffix is compared without regard to case. The others
    // must be left out: an unsupported suffix, a hidden file that consists of nothing but the
    // suffix, and a name without one.
    for (const char* name : {"A.PDF", "b.Docx", "c.xlsx", ".txt", "noext"})
        write_test_file(folder.filePath(QString::fromLatin1(name)), "x");
    // A folder whose name looks like a document must not be listed, and the supported files inside
    // it show that the scan doesn't descend.
    QVERIFY(folder.mkpath(QStringLiteral("d.doc")));
    write_test_file(folder.filePath(QStringLiteral("d.doc/e.txt")), "x");
#ifndef Q_OS_WIN
    // A link counts as what it points to. (On Windows QFile::link makes a shell shortcut, an
    // ordinary file, not a link.)
    write_test_file(folder.filePath(QStringLiteral("d.doc/f.txt")), "x");
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("d.doc/f.txt")), folder.filePath(QStringLiteral("link.txt"))));
    // A link to a folder with a document's suffix: judged by its target it is a folder, so it is
    // missing from the wanted list below, while link.txt is in it.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("d.doc")), folder.filePath(QStringLiteral("dirlink.pdf"))));
#endif

    DocumentRenamerApp window;
    {
        DialogHelper chooser(QStringList {dir.path()});
        window.select_folder();
        QVERIFY(chooser.appeared());
        QCOMPARE(chooser.seen().parent, &window);
        QCOMPARE(chooser.seen().title, QStringLiteral("选择包含文档的文件夹"));
        QVERIFY(chooser.seen().picks_directory);
    }
    QStringList wanted = {dir.path() + QStringLiteral("/A.PDF"), dir.path() + QStringLiteral("/b.Docx")};
#ifndef Q_OS_WIN
    wanted << dir.path() + QStringLiteral("/link.txt");
#endif
    for (const QString& path : wanted)
        QVERIFY2(window.file_list().contains(path), qPrintable(path));
    // In the directory's own order, not sorted.
    QStringList listed;
    // Reads the same folder unsorted and keeps the wanted names, which gives the expected order
    // without assuming anything about the file system.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        if (wanted.contains(folder.filePath(name)))
            listed << folder.filePath(name);
    }
    QCOMPARE(window.file_list(), listed);
    QCOMPARE(field<QLabel>(window, "file_count_label")->text(), QStringLiteral("已添加: %1 个文件").arg(wanted.size()));

    // Scanning again adds nothing new.
    add_folder(window, dir.path());
    QCOMPARE(window.file_list(), listed);
}

// One check for both ways in: the scan lists only regular files, and a FIFO or device the chooser
// returned fails in the run with what it is, while the run goes on.
#ifndef Q_OS_WIN
void TestDocumentRenamerApp::special_files_chosen_fail_and_the_folder_scan_leaves_them_out()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString pipe = root.filePath(QStringLiteral("src/pipe.txt"));
    const QString zero = root.filePath(QStringLiteral("src/zero.pdf"));
    // Opening a FIFO that nobody writes to would normally block, and /dev/zero below never reaches
    // an end. A worker that simply opened and read either one would hang, so this run also proves
    // that they are turned away beforehand.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QVERIFY(::symlink("/dev/zero", QFile::encodeName(zero).constData()) == 0);
    // The target doesn't exist, so this link points nowhere. The folder scan has to leave it out
    // as well.
    QVERIFY(::symlink("missing", QFile::encodeName(root.filePath(QStringLiteral("src/gone.txt"))).constData()) == 0);
    const QString good = write_test_file(root.filePath(QStringLiteral("src/a.txt")), "好标题\n");

    DocumentRenamerApp window;
    add_folder(window, root.filePath(QStringLiteral("src")));
    // Of the four entries in the folder only the regular text file is taken. The FIFO and the
    // device link are then added through the file chooser, which accepts what it is given.
    QCOMPARE(window.file_list(), QStringList {good});

    add_files(window, {pipe, zero});
    choose_output_dir_checked(window, root.filePath(QStringLiteral("out")));
    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    finish_run(window, summary);
    // The valid document succeeds although others in the run fail, and a failed row shows the
    // original name on both sides of the arrow.
    QCOMPARE(row_texts(window),
             QStringList({QStringLiteral("✓ [1] a.txt -> 好标题.txt"),
                          QStringLiteral("✗ [2] pipe.txt -> pipe.txt"),
                          QStringLiteral("✗ [3] zero.pdf -> zero.pdf")}));
    QVERIFY2(window.results().at(1).reason.startsWith(QStringLiteral("不是普通文件: ")),
             qPrintable(window.results().at(1).reason));
    QVERIFY2(window.results().at(2).reason.contains(QStringLiteral("字符设备")),
             qPrintable(window.results().at(2).reason));
    // Nothing may be created in the output directory for the two that failed.
    QCOMPARE(entries(root.filePath(QStringLiteral("out"))), QStringList {QStringLiteral("好标题.txt")});
}
#endif

void TestDocumentRenamerApp::delete_ticked_rows_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // Positions, counted from 0, of the five files that should remain. The test ticks rows 1 and
    // 3, so agreeing leaves 0, 2 and 4, and refusing leaves all five.
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<QList<Qt::CheckState>>("ticks_after");

    const auto U = Qt::Unchecked;
    const auto C = Qt::Checked;
    // After a deletion the remaining rows are rebuilt without ticks. After a refusal the two ticks
    // are still there, so the user can try again without choosing afresh.
    QTest::newRow("yes") << QMessageBox::Yes << QList<int> {0, 2, 4} << QList<Qt::CheckState> {U, U, U};
    QTest::newRow("no") << QMessageBox::No << QList<int> {0, 1, 2, 3, 4} << QList<Qt::CheckState> {U, C, U, C, U};
}

void TestDocumentRenamerApp::delete_ticked_rows()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QList<int>, kept);
    QFETCH(QList<Qt::CheckState>, ticks_after);

    QTemporaryDir dir;
    QStringList paths;
    for (int i = 1; i <= 5; ++i) {
        paths << dir.filePath(QStringLiteral("f%1.txt").arg(i));
        write_test_file(paths.last(), "x");
    }
    DocumentRenamerApp window;
    add_files(window, paths);
    tick(window, 1);
    tick(window, 3);

    {
        DialogHelper confirm(answer);
        // Goes through the button, so its connection to the deletion is tested along with the
        // deletion.
        button_with_text(window, QStringLiteral("删除选中"))->click();
        QVERIFY(confirm.appeared());
        QCOMPARE(confirm.seen().parent, &window);
        QCOMPARE(confirm.seen().title, QStringLiteral("确认删除"));
        QCOMPARE(confirm.seen().text, QStringLiteral("确定要删除选中的 2 个文件吗？"));
        QCOMPARE(confirm.seen().icon, QMessageBox::Question);
        QCOMPARE(confirm.seen().buttons, QMessageBox::Yes | QMessageBox::No);
        // With No as the default, pressing Enter by accident removes nothing.
        QCOMPARE(confirm.seen().default_button, QMessageBox::No);
    }
    QStringList expected_list;
    QStringList expected_rows;
    for (int i : kept) {
        expected_list << paths.at(i);
        // The number comes from the new position and the name from the old one. For kept positions
        // 0, 2 and 4 this gives "1. f1.txt", "2. f3.txt" and "3. f5.txt", so the rows have to be
        // renumbered without gaps.
        expected_rows << QStringLiteral("%1. f%2.txt").arg(expected_rows.size() + 1).arg(i + 1);
    }
    QCOMPARE(window.file_list(), expected_list);
    QCOMPARE(row_texts(window), expected_rows);
    QCOMPARE(row_ticks(window), ticks_after);
    for (const QString& path : paths)
        QVERIFY(QFile::exists(path)); // the documents stay on disk
}

void TestDocumentRenamerApp::delete_without_ticks_shows_hint()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    write_test_file(a, "x");
    DocumentRenamerApp window;
    add_files(window, {a});
    auto* list = field<QListWidget>(window, "file_list_widget");
    list->setCurrentRow(0); // highlighted is not ticked

    // Created before the call because the hint is modal: delete_selected_file doesn't return until
    // the box has been answered.
    DialogHelper hint(QMessageBox::Ok);
    window.delete_selected_file();
    QVERIFY(hint.appeared());
    QCOMPARE(hint.seen().parent, &window);
    QCOMPARE(hint.seen().title, QStringLiteral("提示"));
    QCOMPARE(hint.seen().text, QStringLiteral("请先勾选要删除的文件！"));
    QCOMPARE(hint.seen().icon, QMessageBox::Information);
    QCOMPARE(hint.seen().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(window.file_list(), QStringList({a}));
    QCOMPARE(list->count(), 1);

    // Ticking and unticking every row goes through the buttons; on the list's rows only.
    button_with_text(window, QStringLiteral("全选"))->click();
    QCOMPARE(row_ticks(window), QList<Qt::CheckState>({Qt::Checked}));
    button_with_text(window, QStringLiteral("全不选"))->click();
    QCOMPARE(row_ticks(window), QList<Qt::CheckState>({Qt::Unchecked}));
}

void TestDocumentRenamerApp::select_output_dir()
{
    QTemporaryDir start;
    QTemporaryDir chosen;
    DocumentRenamerApp window;
    // Sets a known starting directory first, so that the folder the chooser opens in can be
    // checked below.
    choose_output_dir_checked(window, start.path());
    {
        DialogHelper chooser(QStringList {chosen.path()});
        button_with_text(window, QStringLiteral("选择输出目录"))->click();
        QVERIFY(chooser.appeared());
        QCOMPARE(chooser.seen().parent, &window);
        QCOMPARE(chooser.seen().title, QStringLiteral("选择输出目录"));
        QCOMPARE(chooser.seen().directory, start.path()); // opens where the current one is
    }
    QCOMPARE(window.output_dir(), chosen.path());
    QCOMPARE(field<QLabel>(window, "output_dir_label")->text(), QStringLiteral("输出目录: ") + chosen.path());

    // Cancelling must keep the directory chosen before instead of clearing it.
    DialogHelper cancel(QStringList {});
    window.select_output_dir();
    QCOMPARE(window.output_dir(), chosen.path());
}

void TestDocumentRenamerApp::start_with_empty_list_warns()
{
    DocumentRenamerApp window;
    DialogHelper warning(QMessageBox::Ok);
    button_with_text(window, QStringLiteral("开始重命名"))->click();
    QVERIFY(warning.appeared());
    QCOMPARE(warning.seen().parent, &window);
    QCOMPARE(warning.seen().title, QStringLiteral("警告"));
    QCOMPARE(warning.seen().text, QStringLiteral("请先添加需要重命名的文件！"));
    QCOMPARE(warning.seen().icon, QMessageBox::Warning);
    // The warning has to come before anything is started: no thread object may exist and the
    // controls must look as they do in a fresh window, with export_btn alone disabled.
    QCOMPARE(window.rename_thread(), nullptr);
    for (QWidget* widget : run_locked(window))
        QCOMPARE(widget->isEnabled(), widget->objectName() != QLatin1String("export_btn"));
}

void TestDocumentRenamerApp::confirmation_data()
{
    QTest::addColumn<bool>("keep_original");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("runs");

    // NoButton merely fills the column here. With the box ticked no question is expected, so the
    // test doesn't use the answer.
    QTest::newRow("ticked: no question") << true << QMessageBox::NoButton << true;
    QTest::newRow("unticked, no") << false << QMessageBox::No << false;
    QTest::newRow("unticked, yes") << false << QMessageBox::Yes << true;
}

void TestDocumentRenamerApp::confirmation()
{
    QFETCH(bool, keep_original);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, runs);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    write_test_file(a, "标题\n");
    DocumentRenamerApp window;
    add_files(window, {a});
    choose_output_dir_checked(window, out);
    field<QCheckBox>(window, "keep_original_cb")->setChecked(keep_original);

    // Without a kept original the run changes the user's files, so a question must come first. It
    // appears inside start_rename, which is why the helper is built before the call.
    if (!keep_original) {
        DialogHelper confirm(answer);
        window.start_rename();
        QVERIFY(confirm.appeared());
        QCOMPARE(confirm.seen().parent, &window);
        QCOMPARE(confirm.seen().title, QStringLiteral("确认"));
        QCOMPARE(confirm.seen().text, CONFIRM_TEXT);
        QCOMPARE(confirm.seen().icon, QMessageBox::Question);
        QCOMPARE(confirm.seen().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(confirm.seen().default_button, QMessageBox::No);
    } else {
        window.start_rename(); // a question here would block the test
    }

    // A refusal must leave no trace: no thread, the usual caption on the button, the controls as
    // before and an empty output directory.
    if (!runs) {
        QCOMPARE(window.rename_thread(), nullptr);
        QCOMPARE(field<QPushButton>(window, "start_btn")->text(), QStringLiteral("开始重命名"));
        for (QWidget* widget : run_locked(window))
            QCOMPARE(widget->isEnabled(), widget->objectName() != QLatin1String("export_btn"));
        QVERIFY(entries(out).isEmpty());
        return;
    }
    QVERIFY(window.rename_thread());
    DialogHelper summary(QMessageBox::Ok);
    finish_run(window, summary);
    // The new name is the document's first line plus the old suffix, and the content arrives
    // unchanged, the first line included.
    QCOMPARE(entries(out), QStringList({QStringLiteral("标题.txt")}));
    QCOMPARE(read_file(out + QStringLiteral("/标题.txt")), QByteArray("标题\n"));
    // Ticked keeps the original; unticked moves it into the output directory.
    QCOMPARE(QFile::exists(a), keep_original);
}

void TestDocumentRenamerApp::whole_run_rows_marks_and_summary()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QStringList paths = {root.filePath(QStringLiteral("src/a.txt")),
                               root.filePath(QStringLiteral("src/b.txt")),
                               root.filePath(QStringLiteral("src/c.txt"))};
    write_test_file(paths.at(0), "标题甲\n正文\n");
    write_test_file(paths.at(1), "   \n"); // no first line: skipped
    // The explicit length is needed because a plain C string would end at the NUL. It is 3 for
    // "bad", 1 for the NUL, 4 for "name" and 1 for the line break, 9 in all.
    write_test_file(paths.at(2), QByteArray("bad\0name\n", 9)); // no path can hold NUL: failed

    DocumentRenamerApp window;
    add_files(window, paths);
    choose_output_dir_checked(window, out);
    tick(window, 0); // ticks only serve deletion: every row is processed, and the tick stays

    window.start_rename();
    // A run locks the row controls and leaves the list-building ones usable.
    QCOMPARE(field<QPushButton>(window, "start_btn")->text(), QStringLiteral("处理中..."));
    // Checked right after start_rename and before the event loop runs again, so the controls are
    // seen in their locked state however quickly the worker finishes.
    for (QWidget* widget : run_locked(window))
        QVERIFY2(!widget->isEnabled(), qPrintable(widget->objectName()));
    for (QWidget* widget : always_enabled(window))
        QVERIFY(widget->isEnabled());

    DialogHelper summary(QMessageBox::Ok);
    finish_run(window, summary);
    QCOMPARE(summary.seen().parent, &window);
    QCOMPARE(summary.seen().title, QStringLiteral("完成"));
    QCOMPARE(summary.seen().icon, QMessageBox::Information);
    // The three documents were built to give one outcome each, so the counts must add up to the
    // total. The status bar, the statistics and the row marks below have to agree with them.
    QCOMPARE(summary.seen().text, QStringLiteral("处理完成！\n\n总文件数: 3\n成功: 1\n失败: 1\n跳过: 1"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("处理完成 - 成功: 1, 失败: 1, 跳过: 1"));

    // A success shows the new name. A skipped or failed document shows its own name on both sides,
    // since nothing was renamed.
    QCOMPARE(row_texts(window),
             QStringList({QStringLiteral("✓ [1] a.txt -> 标题甲.txt"),
                          QStringLiteral("○ [2] b.txt -> b.txt"),
                          QStringLiteral("✗ [3] c.txt -> c.txt")}));
    QCOMPARE(row_ticks(window), QList<Qt::CheckState>({Qt::Checked, Qt::Unchecked, Qt::Unchecked}));
    QCOMPARE(field<QTextEdit>(window, "stats_text")->toPlainText(), QStringLiteral("成功: 1 | 失败: 1 | 跳过: 1"));
    QCOMPARE(field<QProgressBar>(window, "progress_bar")->value(), 100);
    QCOMPARE(field<QLabel>(window, "current_file_label")->text(), QStringLiteral("当前文件: c.txt (3/3)"));
    QCOMPARE(window.results().size(), 3);
    QCOMPARE(window.results().at(2).reason.isEmpty(), false);
    QCOMPARE(field<QPushButton>(window, "start_btn")->text(), QStringLiteral("开始重命名"));
    for (QWidget* widget : run_locked(window))
        QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));

    QCOMPARE(entries(out), QStringList({QStringLiteral("标题甲.txt")}));
    QCOMPARE(read_file(root.filePath(QStringLiteral("out/标题甲.txt"))), QByteArray("标题甲\n正文\n"));
    QCOMPARE(read_file(paths.at(0)), QByteArray("标题甲\n正文\n")); // copied, not moved

    // Clearing afterwards empties the list and the statistics, keeps the run's records and progress.
    button_with_text(window, QStringLiteral("清空列表"))->click();
    QVERIFY(window.file_list().isEmpty());
    QCOMPARE(field<QListWidget>(window, "file_list_widget")->count(), 0);
    QCOMPARE(field<QLabel>(window, "file_count_label")->text(), QStringLiteral("已添加: 0 个文件"));
    QVERIFY(field<QTextEdit>(window, "stats_text")->toPlainText().isEmpty());
    // With an empty list the export is switched off again although the run's results are still
    // held. When the list is cleared during a run instead, the export is available afterwards, as
    // clearing_during_run checks.
    QVERIFY(!field<QPushButton>(window, "export_btn")->isEnabled());
    QCOMPARE(window.results().size(), 3);
    QCOMPARE(field<QProgressBar>(window, "progress_bar")->value(), 100);
    QCOMPARE(field<QLabel>(window, "current_file_label")->text(), QStringLiteral("当前文件: c.txt (3/3)"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("处理完成 - 成功: 1, 失败: 1, 跳过: 1"));
    QCOMPARE(window.output_dir(), out);
}

void TestDocumentRenamerApp::progress_percentages_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("percent");

    // Percentages are cut off, not rounded: 2 of 3 is 66.67 and gives 66.
    QTest::newRow("1 of 3") << 3 << 1 << 33;
    QTest::newRow("2 of 3") << 3 << 2 << 66;
    QTest::newRow("3 of 3") << 3 << 3 << 100;
    // Fixes how the percentage is calculated. In double arithmetic 29 / 50 × 100 comes to 57.99…,
    // which is cut to 57. Multiplying first in whole numbers, 2900 / 50, would give 58 and change
    // what the bar shows.
    QTest::newRow("29 of 50, not 58") << 50 << 29 << 57;
}

void TestDocumentRenamerApp::progress_percentages()
{
    QFETCH(int, total);
    QFETCH(int, current);
    QFETCH(int, percent);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    QStringList paths;
    // Every document gets its own first line, so no two new names clash.
    for (int i = 1; i <= total; ++i) {
        paths << dir.filePath(QStringLiteral("doc%1.txt").arg(i));
        write_test_file(paths.last(), QStringLiteral("第%1号\n").arg(i).toUtf8());
    }
    DocumentRenamerApp window;
    add_files(window, paths);
    choose_output_dir_checked(window, dir.filePath(QStringLiteral("out")));

    // Every value the bar takes, in order; each document moves it once (the values all differ).
    QSignalSpy values(field<QProgressBar>(window, "progress_bar"), &QProgressBar::valueChanged);
    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    finish_run(window, summary);
    QCOMPARE(values.size(), total);
    // current counts documents from 1 and the spy's list from 0, so document 29 is entry 28. The
    // inner at(0) is the signal's single argument.
    QCOMPARE(values.at(current - 1).at(0).toInt(), percent);
    QCOMPARE(window.results().size(), total);
}

void TestDocumentRenamerApp::second_run_over_renamed_files()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    write_test_file(a, "一号\n");
    write_test_file(b, "二号\n");

    DocumentRenamerApp window;
    add_files(window, {a, b});
    choose_output_dir_checked(window, dir.path()); // the documents' own folder: renamed in place
    field<QCheckBox>(window, "keep_original_cb")->setChecked(false);

    const QStringList first_rows
        = {QStringLiteral("✓ [1] a.txt -> 一号.txt"), QStringLiteral("✓ [2] b.txt -> 二号.txt")};
    {
        // Two boxes appear in this block, one after the other: the question inside start_rename
        // and the summary once the worker is done. Each has its own helper, created before its box
        // can open.
        DialogHelper confirm(QMessageBox::Yes);
        window.start_rename();
        QVERIFY(confirm.appeared());
        DialogHelper summary(QMessageBox::Ok);
        finish_run(window, summary);
        QCOMPARE(row_texts(window), first_rows);
        QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("一号.txt"), QStringLiteral("二号.txt")}));
    }

    // The list followed the files to their new names, so the second run finds nothing to change.
    QCOMPARE(window.file_list(),
             QStringList({dir.filePath(QStringLiteral("一号.txt")), dir.filePath(QStringLiteral("二号.txt"))}));
    DialogHelper confirm(QMessageBox::Yes);
    window.start_rename();
    QVERIFY(confirm.appeared());
    // Until their results arrive, the bar, the label and the rows show the previous run.
    QCOMPARE(row_texts(window), first_rows);
    QCOMPARE(field<QProgressBar>(window, "progress_bar")->value(), 100);
    QCOMPARE(field<QLabel>(window, "current_file_label")->text(), QStringLiteral("当前文件: b.txt (2/2)"));
    // The records and the statistics are cleared at the start, in contrast to the rows, the bar
    // and the label just checked. Code that reads results() during a run must therefore expect
    // fewer entries than there are rows.
    QVERIFY(window.results().isEmpty());
    QVERIFY(field<QTextEdit>(window, "stats_text")->toPlainText().isEmpty());

    DialogHelper summary(QMessageBox::Ok);
    finish_run(window, summary);
    QCOMPARE(summary.seen().text, QStringLiteral("处理完成！\n\n总文件数: 2\n成功: 0\n失败: 0\n跳过: 2"));
    QCOMPARE(row_texts(window),
             QStringList({QStringLiteral("○ [1] 一号.txt -> 一号.txt"), QStringLiteral("○ [2] 二号.txt -> 二号.txt")}));
    QCOMPARE(window.results().size(), 2);
    // The first line still gives the name that the file already bears, so the document is skipped
    // with this reason instead of being renamed onto itself.
    QCOMPARE(window.results().at(0).reason, QStringLiteral("文件名已相同"));
    QCOMPARE(field<QTextEdit>(window, "stats_text")->toPlainText(), QStringLiteral("成功: 0 | 失败: 0 | 跳过: 2"));
    QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("一号.txt"), QStringLiteral("二号.txt")}));
}

void TestDocumentRenamerApp::clearing_during_run()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    QStringList paths;
    for (int i = 1; i <= 3; ++i) {
        paths << dir.filePath(QStringLiteral("doc%1.txt").arg(i));
        write_test_file(paths.last(), QStringLiteral("第%1号\n").arg(i).toUtf8());
    }
    DocumentRenamerApp window;
    add_files(window, paths);
    choose_output_dir_checked(window, dir.filePath(QStringLiteral("out")));

    window.start_rename();
    // The run is under way (its results are still queued for the window) when the list is cleared.
    button_with_text(window, QStringLiteral("清空列表"))->click();
    // Clearing empties the window's list at once, while the worker carries on with the documents
    // it was started with.
    QVERIFY(window.file_list().isEmpty());
    QVERIFY(!field<QPushButton>(window, "export_btn")->isEnabled());

    DialogHelper summary(QMessageBox::Ok);
    finish_run(window, summary);
    QCOMPARE(field<QListWidget>(window, "file_list_widget")->count(), 0); // no row rewritten or added
    // Results are recorded even though the rows they belong to are gone, so the handling of a
    // result must not take for granted that its row exists.
    QCOMPARE(window.results().size(), 3);
    QCOMPARE(field<QTextEdit>(window, "stats_text")->toPlainText(), QStringLiteral("成功: 3 | 失败: 0 | 跳过: 0"));
    // The export is enabled again at the end of the run because there are results, even though the
    // list is empty.
    QVERIFY(field<QPushButton>(window, "export_btn")->isEnabled());
    // All three documents were copied: clearing the list does not cancel the run.
    QCOMPARE(entries(dir.filePath(QStringLiteral("out"))).size(), 3);
}

void TestDocumentRenamerApp::close_during_run_exits_cleanly()
{
    // The child below plays main(): the window on the stack, closed while its run goes on. A
    // worker destroyed while running would abort the child instead of letting it exit 0.
    constexpr int documents = 2000;
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    for (int i = 1; i <= documents; ++i)
        write_test_file(root.filePath(QStringLiteral("src/d%1.txt").arg(i)),
                        QStringLiteral("标题%1\n内容\n").arg(i).toUtf8());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CLOSE_CHILD_DIR), dir.path());
    child.setProcessEnvironment(env);
    // Joins the child's error output to its normal output, so that the messages of the checks
    // below contain its full test log.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same program with the name of one test, so Qt Test runs that slot alone in the
    // child.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("close_during_run_child")});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    // Checked before the exit code, which has meaning only if the process didn't crash. A Qt Test
    // program returns 0 when no check failed, so the next line also covers the child's own checks.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.constData());
    QVERIFY2(child.exitCode() == 0, output.constData());

    // The run was cut short between documents: what was copied is complete, nothing half-written
    // or temporary stands beside it, and every source is untouched.
    const QStringList copied = entries(root.filePath(QStringLiteral("out")));
    QVERIFY2(copied.size() < documents, "the worker did not stop after the document it was handling");
    for (const QString& name : copied) {
        QVERIFY2(name.startsWith(QStringLiteral("标题")) && name.endsWith(QStringLiteral(".txt")), qPrintable(name));
        // Takes the number out of the copy's name in order to find its source. For "标题12.txt", 8
        // characters long, it skips 2 and takes 8 − 6 = 2, giving "12"; the 6 are the two leading
        // characters and the four of ".txt".
        const QString number = name.mid(2, name.size() - 6);
        // Comparing the whole content shows that the last copy made before the stop isn't cut off
        // either.
        QCOMPARE(read_file(root.filePath(QStringLiteral("out/") + name)),
                 read_file(root.filePath(QStringLiteral("src/d%1.txt").arg(number))));
    }
    // Covers all the sources, the ones not reached included. The child leaves the keep-original
    // box ticked, so none may have been moved or changed.
    for (int i = 1; i <= documents; ++i)
        QCOMPARE(read_file(root.filePath(QStringLiteral("src/d%1.txt").arg(i))),
                 QStringLiteral("标题%1\n内容\n").arg(i).toUtf8());
}

void TestDocumentRenamerApp::close_during_run_child()
{
    const QString base = qEnvironmentVariable(CLOSE_CHILD_DIR);
    if (base.isEmpty())
        QSKIP("runs only as the child of close_during_run_exits_cleanly");

    DocumentRenamerApp window;
    window.show();
    // The window must really be visible: the event loop ends when the last visible window is
    // closed, and without that exec() below would not return.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    add_folder(window, base + QStringLiteral("/src"));
    choose_output_dir_checked(window, base + QStringLiteral("/out"));
    QVERIFY(!window.file_list().isEmpty());

    window.start_rename();
    // Makes sure that the closing really meets a working thread; otherwise the test would prove
    // nothing.
    QVERIFY(window.rename_thread()->isRunning());
    // A timer of zero fires once exec() has begun to handle events. Closing the window directly
    // here would come before the loop exists, and the loop would then have nothing to end it.
    QTimer::singleShot(0, &window, &QWidget::close);
    QCOMPARE(QApplication::exec(), 0); // the last window closed: the loop ends normally
    // Leaving the scope destroys the window with its worker still running.
}

// Supplies main() with a QApplication and runs the slots above, either all of them or those named
// on the command line. The child process enters through it too.
QTEST_MAIN(TestDocumentRenamerApp)
#include "test_document_renamer_app.moc"
