// The window around a run as a person meets it: what the rows say after a run, a stop and an
// undo, the questions asked before originals are changed, and a missing output directory.
#include "app/document_renamer_app.h"
#include "app/preview_controller.h"
#include "app/preview_rows.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/test_files.h"
#include "tests/support/window_choosers.h"
#include "worker/rename_thread.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

// Lets the enum serve as a column type in the data tables below: QTest stores and fetches column
// values through QMetaType. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// Compared to the letter when originals are to be moved, so a change of wording in the window has
// to be made here too.
const QString CONFIRM_TEXT = QStringLiteral("此操作将修改原文件名，是否继续？\n\n勾选'保留原文件'可创建副本。");

QListWidget* rows_of(DocumentRenamerApp& window)
{
    return field<QListWidget>(window, "file_list_widget");
}

// What each row shows at its right end, as painted.
QStringList right_texts(DocumentRenamerApp& window)
{
    QListWidget* rows = rows_of(window);
    // Read once for the whole list: the flag decides for all rows alike whether the right end
    // shows the last run's outcome or the next run's prediction.
    const bool shown = window.findChild<PreviewController*>()->next_run_shown();
    QStringList texts;
    for (int row = 0; row < rows->count(); ++row)
        texts << preview_rows::right_text(rows->model()->index(row, 0), shown);
    return texts;
}

// True once the preview covers the settings the window holds at this moment. They are read anew on
// each call, so QTRY_VERIFY can poll this after a change of directory or mode.
bool preview_complete(DocumentRenamerApp& window)
{
    const TransferMode mode
        = field<QCheckBox>(window, "keep_original_cb")->isChecked() ? TransferMode::Copy : TransferMode::Move;
    // The `false`, `TitleMode::FirstLine` and the empty braces are fixed here, not read from the
    // window. A case that changes one of those settings has to extend this helper, or it asks
    // about a run the window is not going to make.
    return window.findChild<PreviewController*>()->complete_for(
        {window.file_list(), window.output_dir(), mode, false, TitleMode::FirstLine, {}, window.name_style()});
}

// Hidden files are included so that a leftover hidden temporary file breaks the comparison;
// subfolders are not listed. Sorting by name makes the result comparable with a literal list.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Starts a run, answering the questions before it with `answers`, and waits for its summary.
bool run_to_end(DocumentRenamerApp& window, const QList<QMessageBox::StandardButton>& answers = {})
{
    // Declared before `summary` and kept to the end of the function, so every helper exists before
    // `start_rename()` opens the first box and none goes away while a later one is awaited.
    std::vector<std::unique_ptr<DialogHelper>> questions;
    for (QMessageBox::StandardButton answer : answers)
        questions.push_back(std::make_unique<DialogHelper>(answer));
    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    // `qWaitFor` keeps processing events while it waits; a plain blocking wait would hold up the
    // window that has to show the summary.
    if (!QTest::qWaitFor([&] { return summary.appeared(); }, 60000))
        return false;
    // The summary can be seen while the thread is still winding down. Waiting for it here keeps
    // the caller from reading results, or destroying the window and its folders, under a running
    // thread.
    return window.rename_thread()->wait(10000);
}

} // namespace

// Each case builds its own temporary folder and window, drives the window through its methods and
// widgets, and reads rows, labels and folders back. Helpers that answer message boxes have to be
// made before the call that opens the box.
class TestWindowRuns : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each row of a data-driven case as well, so a checkbox changed by
    // one row does not carry over to the next.
    void init();

    void rows_after_a_run_show_outcomes_until_something_changes();
    void stop_leaves_the_bar_where_the_run_stopped();
    void undo_gives_back_queued_rows_data();
    void undo_gives_back_queued_rows();
    void questions_before_originals_change_data();
    void questions_before_originals_change();
    void missing_output_dir_is_named_before_the_run_data();
    void missing_output_dir_is_named_before_the_run();

private:
    // A member, because the folder has to outlive `init()` and last through the case;
    // QTemporaryDir deletes it when the next `init()` replaces it.
    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestWindowRuns::init()
{
    // A fresh profile for every case: what one case chose is not the next one's default.
    m_settings = std::make_unique<QTemporaryDir>();
    // Set before the case constructs its window, so that the window starts from the empty folder.
    // The new folder is created before the old one is deleted, so the two paths differ.
    qputenv("CORVANEL_SETTINGS_DIR", m_settings->path().toLocal8Bit());
}

void TestWindowRuns::rows_after_a_run_show_outcomes_until_something_changes()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out"))
            && root.mkdir(QStringLiteral("out2")));
    // One document with a title and one whose first line is blank, so a single run yields both a
    // success and a skipped row.
    const QStringList files = {write_test_file(root.filePath(QStringLiteral("src/a.txt")), "甲\n"),
                               write_test_file(root.filePath(QStringLiteral("src/b.txt")), "  \n")};
    DocumentRenamerApp window;
    add_files(window, files);
    choose_output_dir(window, root.filePath(QStringLiteral("out")));
    auto* legend = field<QLabel>(window, "list_legend_label");
    QTRY_VERIFY(preview_complete(window));
    // Before the run: the predictions, and a line saying what they are.
    QCOMPARE(right_texts(window),
             QStringList({QStringLiteral("→ 甲.txt（复制）"), QStringLiteral("跳过（首行为空或无法读取）")}));
    QVERIFY2(legend->text().contains(QStringLiteral("开始后")), qPrintable(legend->text()));

    QVERIFY(run_to_end(window));
    // The rows say what was done, in their specified form, and only that, even once the next
    // run's prediction is known (the same copy again, as "甲_1").
    QTRY_VERIFY(preview_complete(window));
    QCOMPARE(row_texts(window),
             QStringList({QStringLiteral("✓ [1] a.txt -> 甲.txt"), QStringLiteral("○ [2] b.txt -> b.txt")}));
    QCOMPARE(right_texts(window),
             QStringList({QStringLiteral("已复制到输出目录"), QStringLiteral("跳过：首行为空或无法读取")}));
    QCOMPARE(legend->text(), QStringLiteral("本次结果：✓ 成功  ○ 跳过  ✗ 失败"));

    // Another output directory: now the next run's prediction shows, marked as such.
    choose_output_dir(window, root.filePath(QStringLiteral("out2")));
    QTRY_VERIFY(preview_complete(window));
    // `out2` holds no "甲.txt" yet, so the prediction is the plain name again, not the "甲_1" that a
    // second run into `out` would give.
    QCOMPARE(right_texts(window),
             QStringList({preview_rows::NEXT_RUN_MARK + QStringLiteral("→ 甲.txt（复制）"),
                          preview_rows::NEXT_RUN_MARK + QStringLiteral("跳过（首行为空或无法读取）")}));
    QVERIFY2(legend->text().contains(preview_rows::NEXT_RUN_MARK), qPrintable(legend->text()));
    // Only the right end has moved on to the next run; the row's own text still reports the run
    // that was made.
    QCOMPARE(row_texts(window).at(0), QStringLiteral("✓ [1] a.txt -> 甲.txt"));

    // Rebuilt, the rows are queued rows again, predictions unmarked.
    window.select_all_files();
    add_files(window, files);
    QTRY_VERIFY(preview_complete(window));
    QCOMPARE(row_texts(window), QStringList({QStringLiteral("1. a.txt"), QStringLiteral("2. b.txt")}));
    QCOMPARE(right_texts(window).at(0), QStringLiteral("→ 甲.txt（复制）"));
}

void TestWindowRuns::stop_leaves_the_bar_where_the_run_stopped()
{
    // Enough documents that the run cannot finish between the start and the stop. If a machine
    // ever manages it, the check on `handled` below fails with its own message.
    constexpr int documents = 1500;
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    for (int i = 1; i <= documents; ++i)
        write_test_file(root.filePath(QStringLiteral("src/d%1.txt").arg(i)),
                        QStringLiteral("标题%1\n").arg(i).toUtf8());
    DocumentRenamerApp window;
    add_folder(window, root.filePath(QStringLiteral("src")));
    choose_output_dir(window, root.filePath(QStringLiteral("out")));

    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    // Called with no event processing in between, so the worker may have handled none, a few or
    // many documents by now. The checks below therefore work from the actual count, not an
    // expected one.
    window.stop_rename();
    QTRY_VERIFY_WITH_TIMEOUT(summary.appeared(), 60000);
    QVERIFY(window.rename_thread()->wait(10000));
    QCOMPARE(summary.seen().title, QStringLiteral("已停止"));
    const int handled = window.results().size();
    QVERIFY2(handled < documents, "the run was not stopped");
    // The same arithmetic as the bar's, in the same order: divide as double, multiply, cut off the
    // fraction. With 37 handled, 37 / 1500 * 100 = 2.47 gives 2. The order matters: 435 handled
    // gives 28.999… and so 28, where whole-number 435 * 100 / 1500 would give 29.
    QCOMPARE(field<QProgressBar>(window, "progress_bar")->value(),
             static_cast<int>(static_cast<double>(handled) / documents * 100));
    // Follows from cutting off instead of rounding: even 1499 of 1500 is 99.93 and shows 99, so
    // 100 is left for a run that handled everything.
    QVERIFY(field<QProgressBar>(window, "progress_bar")->value() < 100);
}

void TestWindowRuns::undo_gives_back_queued_rows_data()
{
    QTest::addColumn<bool>("keep_original");
    QTest::addColumn<bool>("output_is_source");
    // Part of the status bar message after the undo; its wording differs by what had to be
    // reversed: copies deleted, names changed back, or files moved back.
    QTest::addColumn<QString>("said");

    QTest::newRow("copies") << true << false << QStringLiteral("已删除 2 个副本");
    QTest::newRow("renamed in place") << true << true << QStringLiteral("已改回 2 个文件名");
    QTest::newRow("moved") << false << false << QStringLiteral("已移回 2 个文件");
}

void TestWindowRuns::undo_gives_back_queued_rows()
{
    QFETCH(bool, keep_original);
    QFETCH(bool, output_is_source);
    QFETCH(QString, said);

    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString src = root.filePath(QStringLiteral("src"));
    // With the source folder as output, both documents already lie in the output directory, so
    // they are renamed in place even though "keep original" is checked.
    const QString out = output_is_source ? src : root.filePath(QStringLiteral("out"));
    const QStringList files = {write_test_file(root.filePath(QStringLiteral("src/a.txt")), "甲\n"),
                               write_test_file(root.filePath(QStringLiteral("src/b.txt")), "乙\n")};
    DocumentRenamerApp window;
    add_files(window, files);
    choose_output_dir(window, out);
    field<QCheckBox>(window, "keep_original_cb")->setChecked(keep_original);
    // Moving asks, and so does renaming in place; copying elsewhere does not.
    const bool asks = !keep_original || output_is_source;
    QVERIFY(asks ? run_to_end(window, {QMessageBox::Yes}) : run_to_end(window));
    QCOMPARE(window.results().size(), 2);
    QVERIFY(field<QPushButton>(window, "export_btn")->isEnabled());

    {
        // Undo asks first and reports afterwards, so both helpers are made before the call, in
        // that order. The block ends them before the window is examined.
        DialogHelper confirm(QMessageBox::Yes);
        DialogHelper report(QMessageBox::Ok);
        window.undo_last_rename();
        QTRY_VERIFY_WITH_TIMEOUT(report.appeared(), 30000);
    }
    QTRY_VERIFY(window.statusBar()->currentMessage().contains(said));
    QCOMPARE(entries(src), QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    // Left out when the output is the source folder, which then rightly holds the two originals.
    if (!output_is_source)
        QVERIFY(entries(out).isEmpty());

    // Nothing of the undone run is left to read or export; the rows are queued rows again.
    QCOMPARE(row_texts(window), QStringList({QStringLiteral("1. a.txt"), QStringLiteral("2. b.txt")}));
    // The full original paths, not just the names: after a rename or move the queue must point to
    // where the undo put the files back.
    QCOMPARE(window.file_list(), files);
    QVERIFY(field<QTextEdit>(window, "stats_text")->toPlainText().isEmpty());
    QVERIFY(!field<QPushButton>(window, "export_btn")->isEnabled());
    QVERIFY(window.results().isEmpty());
    // QProgressBar holds its minimum less one after a reset, so -1 means that no progress is
    // shown, which differs from a run standing at 0 percent.
    QCOMPARE(field<QProgressBar>(window, "progress_bar")->value(), -1);
    QCOMPARE(field<QLabel>(window, "current_file_label")->text(), QStringLiteral("当前文件: 无"));
    // With the preview of a run from here, unmarked.
    QTRY_VERIFY(preview_complete(window));
    // "Keep original" is tested first, because the output folder only decides between renaming and
    // copying once originals are kept.
    const QString verb = !keep_original ? QStringLiteral("移动")
        : output_is_source              ? QStringLiteral("重命名")
                                        : QStringLiteral("复制");
    QCOMPARE(right_texts(window),
             QStringList({QStringLiteral("→ 甲.txt（%1）").arg(verb), QStringLiteral("→ 乙.txt（%1）").arg(verb)}));
}

void TestWindowRuns::questions_before_originals_change_data()
{
    QTest::addColumn<bool>("keep_original");
    QTest::addColumn<bool>("one_in_output");
    // `NoButton` means that no question is expected. `text` is a fragment to be found in the
    // question when originals are kept, and the whole question when they are not.
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("details");

    // When copying, this sentence belongs to the question itself; when moving, the question's
    // wording is fixed and the sentence goes among the details below it.
    const QString in_place = QStringLiteral("其中 1 个文件位于输出目录中，将直接改名");
    // Copies elsewhere need no question.
    QTest::newRow("copies") << true << false << QMessageBox::NoButton << QString() << QStringList();
    QTest::newRow("copies, one renamed in place, no") << true << true << QMessageBox::No << in_place << QStringList();
    QTest::newRow("copies, one renamed in place, yes") << true << true << QMessageBox::Yes << in_place << QStringList();
    // The specified question stays as it is; count and destination come below it.
    QTest::newRow("moves, no") << false << false << QMessageBox::No << CONFIRM_TEXT
                               << QStringList({QStringLiteral("2 个文件将改名并移动到输出目录")});
    // The two counts split the same two documents: one lies in the output directory and is renamed
    // there, the other is moved in, so "2 个文件" must not appear for the move.
    QTest::newRow("moves, one renamed in place, yes")
        << false << true << QMessageBox::Yes << CONFIRM_TEXT
        << QStringList({in_place, QStringLiteral("1 个文件将改名并移动到输出目录")});
}

void TestWindowRuns::questions_before_originals_change()
{
    QFETCH(bool, keep_original);
    QFETCH(bool, one_in_output);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, text);
    QFETCH(QStringList, details);

    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QString a = write_test_file(root.filePath(QStringLiteral("src/a.txt")), "甲\n");
    // Written straight into the output directory for the in-place rows, which is what makes the
    // window count one file there.
    const QString b = write_test_file(one_in_output ? root.filePath(QStringLiteral("out/b.txt"))
                                                    : root.filePath(QStringLiteral("src/b.txt")),
                                      "乙\n");
    DocumentRenamerApp window;
    add_files(window, {a, b});
    choose_output_dir(window, out);
    field<QCheckBox>(window, "keep_original_cb")->setChecked(keep_original);

    if (answer == QMessageBox::NoButton) {
        QVERIFY(run_to_end(window)); // a question here would time out
        QCOMPARE(entries(out), QStringList({QStringLiteral("乙.txt"), QStringLiteral("甲.txt")})); // by code point
        return;
    }
    // Made in the order the boxes come: the question, then the run's summary.
    auto question_helper = std::make_unique<DialogHelper>(answer);
    // Only a Yes leads to a run and so to a second box. For a No this stays null, and that branch
    // returns before the pointer is used.
    std::unique_ptr<DialogHelper> summary;
    if (answer == QMessageBox::Yes)
        summary = std::make_unique<DialogHelper>(QMessageBox::Ok);
    {
        const DialogHelper& question = *question_helper;
        window.start_rename();
        // Checked without waiting: the question is opened and answered inside `start_rename()`.
        // The summary, by contrast, comes later and has to be awaited.
        QVERIFY(question.appeared());
        QCOMPARE(question.seen().parent, &window);
        QCOMPARE(question.seen().title, QStringLiteral("确认"));
        QCOMPARE(question.seen().icon, QMessageBox::Question);
        QCOMPARE(question.seen().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.seen().default_button, QMessageBox::No);
        if (keep_original)
            QVERIFY2(question.seen().text.contains(text), qPrintable(question.seen().text));
        else
            QCOMPARE(question.seen().text, text);
        for (const QString& detail : details)
            QVERIFY2(question.seen().informative_text.contains(detail), qPrintable(question.seen().informative_text));
        QVERIFY2(question.seen().informative_text.contains(out), qPrintable(question.seen().informative_text));
    }
    // Leaves the summary's helper as the only one while the run is awaited.
    question_helper.reset();
    if (answer == QMessageBox::No) {
        // No thread object exists until a run is started, so null shows that the No was obeyed
        // before any work began.
        QCOMPARE(window.rename_thread(), nullptr);
        QCOMPARE(entries(out), one_in_output ? QStringList({QStringLiteral("b.txt")}) : QStringList());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(summary->appeared(), 30000);
    QVERIFY(window.rename_thread()->wait(10000));
    QCOMPARE(entries(out), QStringList({QStringLiteral("乙.txt"), QStringLiteral("甲.txt")})); // by code point
    // `a.txt` starts outside the output directory in every row, so its survival depends on the
    // checkbox alone. `b.txt` would not do for this check: in the in-place rows it loses its old
    // name even when originals are kept.
    QCOMPARE(QFile::exists(a), keep_original);
}

void TestWindowRuns::missing_output_dir_is_named_before_the_run_data()
{
    // The same missing directory with both answers: No must leave everything as it was, Yes must
    // create the directory and go on with the run.
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("not created") << QMessageBox::No;
    QTest::newRow("created") << QMessageBox::Yes;
}

void TestWindowRuns::missing_output_dir_is_named_before_the_run()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QTemporaryDir dir;
    const QDir root(dir.path());
    const QString a = write_test_file(root.filePath(QStringLiteral("a.txt")), "甲\n");
    const QString out = root.filePath(QStringLiteral("输出"));
    // Created only so that it can be chosen like any existing folder; it is removed again before
    // the run.
    QVERIFY(root.mkdir(QStringLiteral("输出")));
    DocumentRenamerApp window;
    add_files(window, {a});
    choose_output_dir(window, out);
    // Chosen while it existed, removed since (or remembered from an earlier start).
    QVERIFY(QDir(out).removeRecursively());

    // Made in the order the boxes come: the question, then the run's summary.
    auto question_helper = std::make_unique<DialogHelper>(answer);
    std::unique_ptr<DialogHelper> summary;
    if (answer == QMessageBox::Yes)
        summary = std::make_unique<DialogHelper>(QMessageBox::Ok);
    {
        const DialogHelper& question = *question_helper;
        window.start_rename();
        QVERIFY(question.appeared());
        QCOMPARE(question.seen().title, QStringLiteral("输出目录不存在"));
        QVERIFY2(question.seen().text.startsWith(QStringLiteral("输出目录不存在")), qPrintable(question.seen().text));
        QVERIFY2(question.seen().text.contains(out), qPrintable(question.seen().text));
        QCOMPARE(question.seen().default_button, QMessageBox::No);
    }
    question_helper.reset();
    if (answer == QMessageBox::No) {
        QCOMPARE(window.rename_thread(), nullptr);
        // Refusing creates nothing, and the start button stays usable so that the person can
        // choose another directory and try again.
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY(field<QPushButton>(window, "start_btn")->isEnabled());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(summary->appeared(), 30000);
    QVERIFY(window.rename_thread()->wait(10000));
    QCOMPARE(summary->seen().text, QStringLiteral("处理完成！\n\n总文件数: 1\n成功: 1\n失败: 0\n跳过: 0"));
    // Shows that the directory was made again and the copy placed in it, not merely that the
    // summary reported a success.
    QCOMPARE(entries(out), QStringList({QStringLiteral("甲.txt")}));

    // A file where the directory should be cannot be made one: said, and nothing starts.
    QVERIFY(QDir(out).removeRecursively());
    write_test_file(out, "not a folder");
    DialogHelper error(QMessageBox::Ok);
    // The first run copied, so `a.txt` is still on disk and listed, and this start has a document
    // to work on. What stops it is the plain file at the output path.
    window.start_rename();
    // The error box is opened and closed within `start_rename()`, so no waiting is needed here
    // either.
    QVERIFY(error.appeared());
    QCOMPARE(error.seen().title, QStringLiteral("错误"));
    QCOMPARE(error.seen().icon, QMessageBox::Critical);
    QVERIFY2(error.seen().text.contains(out), qPrintable(error.seen().text));
}

// Creates a QApplication, which the window's widgets need; the variant without a GUI would not do.
QTEST_MAIN(TestWindowRuns)
#include "test_window_runs.moc"
