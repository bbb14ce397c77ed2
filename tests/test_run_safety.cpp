// Through the window with real files and real dialogs: stopping a run, moving the originals when
// "保留原文件" is unticked, the list following renamed files, and undoing the last run.
#include "app/document_renamer_app.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/test_files.h"
#include "tests/support/window_choosers.h"
#include "worker/rename_thread.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An unreadable file gives "<missing>" and not an empty array, so a comparison with the expected
// bytes fails with a telling value and a lost file cannot pass for an empty one.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden and system entries are listed too, so a temporary or backup file left behind by a run or
// an undo shows up as a difference. Sorting by name makes two listings comparable as they stand.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Activates the window again after the directory has been chosen, because the tests that send keys
// need an active window.
void choose_output_dir_active(DocumentRenamerApp& window, const QString& dir)
{
    choose_output_dir(window, dir);
    window.activateWindow();
}

// Starts a run (confirming when the box is unticked) and answers its summary box.
SeenDialog run_to_end(DocumentRenamerApp& window, bool in_place = false)
{
    // Moving asks first, and so does renaming in place the documents that lie in the output directory.
    std::unique_ptr<DialogHelper> confirm;
    // The helper has to be waiting before start_rename() is called, and the helpers are made in
    // the order in which their boxes are expected: the question first, then the summary. Where no
    // question is due, none is made for it.
    if (!field<QCheckBox>(window, "keep_original_cb")->isChecked() || in_place)
        confirm = std::make_unique<DialogHelper>(QMessageBox::Yes);
    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    // The worker runs in its own thread, so this wait keeps the event loop turning until the
    // summary box has come, for up to 60 seconds. A timeout returns an empty SeenDialog, which
    // fails a caller that compares its text.
    if (!QTest::qWaitFor([&] { return summary.appeared(); }, 60000))
        return {};
    // Seeing the box is not yet the end of the run for the window. The start button being enabled
    // again is the sign that it will take another run or an undo.
    if (!QTest::qWaitFor([&] { return field<QPushButton>(window, "start_btn")->isEnabled(); }))
        return {};
    // The thread may still be winding down when the button is back, so it gets up to 10 seconds to
    // end before the caller goes on.
    window.rename_thread()->wait(10000);
    // The boxes took the activation; shortcuts need it back.
    window.activateWindow();
    // A window that was not shown cannot become active. The last two tests work with a hidden one,
    // so the wait applies to visible windows alone.
    if (window.isVisible() && !QTest::qWaitForWindowActive(&window))
        return {};
    return summary.seen();
}

} // namespace

// Each test makes its own window and its own temporary directory, so files made by one are not
// seen by another. A slot ending in _data fills the table for the test of the same name, which Qt
// Test then runs once per row.
class TestRunSafety : public QObject
{
    Q_OBJECT

private slots:
    void stop_mid_run_data();
    void stop_mid_run();
    void undo_last_run_data();
    void undo_last_run();
    void undo_leaves_a_changed_copy_and_says_so();
    void undo_with_nothing_to_undo();
};

void TestRunSafety::stop_mid_run_data()
{
    // False clicks the stop button, true sends Esc to the window. Everything checked after that is
    // the same for both rows.
    QTest::addColumn<bool>("by_escape");
    QTest::newRow("stop button") << false;
    QTest::newRow("Esc") << true;
}

// How many documents are done before the stop depends on timing, so the test reads that number
// from the results and derives the other expectations from it. With 3 handled, the summary must
// say 2000 in total, 3 processed and 3 successful, and the output directory must hold 3 files.
void TestRunSafety::stop_mid_run()
{
    QFETCH(bool, by_escape);
    constexpr int documents = 2000; // enough that a loaded machine cannot finish before the stop
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    // The number in the first line keeps the new names apart: d7.txt becomes 标题7.txt, and no "_1"
    // suffix disturbs the names expected below.
    for (int i = 1; i <= documents; ++i)
        write_test_file(root.filePath(QStringLiteral("src/d%1.txt").arg(i)),
                        QStringLiteral("标题%1\n").arg(i).toUtf8());

    DocumentRenamerApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    add_folder(window, root.filePath(QStringLiteral("src")));
    choose_output_dir_active(window, root.filePath(QStringLiteral("out")));
    // Choosing the directory may take the activation away, and the Esc row needs it, so it is
    // awaited a second time.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.file_list().size(), documents);
    auto* stop_btn = field<QPushButton>(window, "stop_btn");
    QVERIFY(!stop_btn->isVisible());

    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    // start_rename() returns while the worker goes on, which is why the button can be checked and
    // pressed from this same thread.
    QVERIFY(stop_btn->isVisible() && stop_btn->isEnabled());
    // Stopped at once: the worker has barely begun, and hundreds of documents are still ahead.
    if (by_escape)
        QTest::keyClick(&window, Qt::Key_Escape);
    else
        stop_btn->click();
    // The button goes grey as soon as the request is taken, so it cannot be pressed twice while
    // the worker comes to a halt.
    QVERIFY(!stop_btn->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(summary.appeared(), 60000);
    // The results are read from this thread below, so the worker must have ended and their count
    // can no longer grow.
    QVERIFY(window.rename_thread()->wait(10000));

    const int handled = window.results().size();
    QVERIFY2(handled < documents, "the run was not stopped");
    QCOMPARE(summary.seen().title, QStringLiteral("已停止"));
    // The marker %2 stands twice and arg() replaces both, so the processed and the successful
    // count must be equal: stopping turns no document into a failed or skipped one.
    QCOMPARE(
        summary.seen().text,
        QStringLiteral("处理已停止！\n\n总文件数: %1\n已处理: %2\n成功: %2\n失败: 0\n跳过: 0\n\n未处理的文件保持原样。")
            .arg(documents)
            .arg(handled));
    // Retried, since the final message may reach the status bar only after the summary box has
    // been answered.
    QTRY_COMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("处理已停止 - 成功: %1, 失败: 0, 跳过: 0").arg(handled));
    // What was done is complete; the rows not reached keep their plain texts.
    QCOMPARE(entries(root.filePath(QStringLiteral("out"))).size(), handled);
    const QStringList rows = row_texts(window);
    if (handled > 0) {
        // The name comes from the results, as the list need not be in numeric order. Its number is
        // cut out by position: "d12.txt" has 7 characters, so mid(1, 2) gives "12" and the row
        // must end in 标题12.txt. With nothing handled there is no finished row to look at.
        const QString last_name = window.results().last().original_name;
        QCOMPARE(rows.at(handled - 1),
                 QStringLiteral("✓ [%1] %2 -> 标题%3.txt")
                     .arg(QString::number(handled), last_name, last_name.mid(1, last_name.size() - 5)));
    }
    // The index is valid because handled < documents was checked above. Rows count from 0 and
    // their labels from 1: with 5 handled, rows.at(5) is the first one not reached and starts with
    // "6. ".
    QCOMPARE(rows.at(handled),
             QStringLiteral("%1. ").arg(handled + 1) + QFileInfo(window.file_list().at(handled)).fileName());
    // The window is idle again, and a partial result can be exported like a full one.
    QVERIFY(!stop_btn->isVisible());
    QVERIFY(field<QPushButton>(window, "start_btn")->isEnabled());
    QVERIFY(field<QPushButton>(window, "export_btn")->isEnabled());
}

void TestRunSafety::undo_last_run_data()
{
    QTest::addColumn<QString>("mode"); // "copy", "move" or "in place"
    QTest::addColumn<bool>("by_shortcut");
    QTest::addColumn<QString>("said"); // what the undo says it did
    // The count is 2 in each row although three documents are listed: c.txt is skipped by the run
    // and leaves nothing to undo.
    QTest::newRow("copies removed") << QStringLiteral("copy") << false << QStringLiteral("已删除 2 个副本");
    QTest::newRow("moved back, Ctrl+Z") << QStringLiteral("move") << true << QStringLiteral("已移回 2 个文件");
    // A file cannot simply be renamed into another file system. Its bytes have to be copied and
    // the source removed, so this row takes a different path from the plain move in both
    // directions.
    QTest::newRow("moved across file systems and back")
        << QStringLiteral("move elsewhere") << false << QStringLiteral("已移回 2 个文件");
    QTest::newRow("renamed back in place")
        << QStringLiteral("in place") << false << QStringLiteral("已改回 2 个文件名");
}

// Records both directories, runs, checks the outcome, undoes the run and compares with the record.
// The same steps serve all four modes; what differs is the output directory, the tick box and the
// words of the undo.
void TestRunSafety::undo_last_run()
{
    QFETCH(QString, mode);
    QFETCH(bool, by_shortcut);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString src = root.filePath(QStringLiteral("src"));
    // In place means that the output directory is the source directory, so src and out name one
    // folder from here on.
    QString out = mode == QLatin1String("in place") ? src : root.filePath(QStringLiteral("out"));
    // The shared-memory file system is a separate one on most Linux systems.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/corvanel-test-XXXXXX"));
    // Without a second device this row would just repeat the plain move, so it is skipped there
    // and not counted as passed.
    if (mode == QLatin1String("move elsewhere")) {
        if (!elsewhere.isValid() || QStorageInfo(elsewhere.path()).device() == QStorageInfo(src).device())
            QSKIP("no second file system here");
        out = elsewhere.path();
    }
    // a.txt and b.txt share one title and compete for one name. c.txt holds nothing but a line
    // break, gives no title and is skipped.
    const QStringList paths = {write_test_file(root.filePath(QStringLiteral("src/a.txt")), "标题\n甲"),
                               write_test_file(root.filePath(QStringLiteral("src/b.txt")), "标题\n乙"),
                               write_test_file(root.filePath(QStringLiteral("src/c.txt")), "\n")};
    // Stands in the way of the plain name: the run takes "_1" and "_2", and undo leaves it alone.
    write_test_file(QDir(out).filePath(QStringLiteral("标题.txt")), "已有");
    // Taken after 标题.txt was written, so that file belongs to the state the undo has to restore.
    const QStringList src_before = entries(src);
    const QStringList out_before = entries(out);

    DocumentRenamerApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    add_files(window, paths);
    choose_output_dir_active(window, out);
    // The box stays ticked for "copy" and "in place" and is cleared for the two modes whose name
    // starts with "move".
    field<QCheckBox>(window, "keep_original_cb")->setChecked(!mode.startsWith(QLatin1String("move")));

    const SeenDialog summary = run_to_end(window, mode == QLatin1String("in place"));
    QCOMPARE(summary.text, QStringLiteral("处理完成！\n\n总文件数: 3\n成功: 2\n失败: 0\n跳过: 1"));
    // Names are given out in list order, a.txt first. Reading the contents shows which document
    // got which name and that neither overwrote the other.
    const QString first = QDir(out).filePath(QStringLiteral("标题_1.txt"));
    const QString second = QDir(out).filePath(QStringLiteral("标题_2.txt"));
    QCOMPARE(read_file(first), QByteArray("标题\n甲"));
    QCOMPARE(read_file(second), QByteArray("标题\n乙"));
    // The list follows documents that were renamed or moved; copies leave it as it was.
    if (mode == QLatin1String("copy"))
        QCOMPARE(window.file_list(), paths);
    else
        QCOMPARE(window.file_list(), QStringList({first, second, paths.at(2)}));
    // Only copying leaves a.txt under its old path. Renaming in place removes that name just as
    // moving does.
    QCOMPARE(QFile::exists(paths.at(0)), mode == QLatin1String("copy"));

    DialogHelper question(QMessageBox::Yes);
    DialogHelper done(QMessageBox::Ok);
    if (by_shortcut)
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    else
        field<QPushButton>(window, "undo_btn")->click();
    // The report comes after the question has been answered, so waiting for the second box covers
    // both.
    QTRY_VERIFY(done.appeared());
    QCOMPARE(question.seen().title, QStringLiteral("撤销上次重命名"));
    // With No as the default button, a stray Enter does not start an undo.
    QCOMPARE(question.seen().default_button, QMessageBox::No);
    QCOMPARE(done.seen().title, QStringLiteral("撤销完成"));
    QCOMPARE(done.seen().text, QStringLiteral("已撤销上次重命名：%1。").arg(said));

    QCOMPARE(entries(src), src_before);
    QCOMPARE(entries(out), out_before);
    QCOMPARE(read_file(paths.at(0)), QByteArray("标题\n甲"));
    QCOMPARE(read_file(QDir(out).filePath(QStringLiteral("标题.txt"))), QByteArray("已有"));
    // The list must name the original paths in their original order again, also in the modes where
    // the run had changed it.
    QCOMPARE(window.file_list(), paths);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已撤销上次重命名 - ") + said);
}

void TestRunSafety::undo_leaves_a_changed_copy_and_says_so()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QStringList paths = {write_test_file(root.filePath(QStringLiteral("a.txt")), "甲\n"),
                               write_test_file(root.filePath(QStringLiteral("b.txt")), "乙\n")};
    DocumentRenamerApp window;
    add_files(window, paths);
    choose_output_dir_active(window, out);
    run_to_end(window);
    const QString edited = QDir(out).filePath(QStringLiteral("乙.txt"));
    // The new text is longer than what the run wrote, so the copy differs in size as well as in
    // content.
    write_test_file(edited, "乙\n用户改过\n");

    DialogHelper question(QMessageBox::Yes);
    DialogHelper report(QMessageBox::Ok);
    window.undo_last_rename();
    QTRY_VERIFY(report.appeared());
    QCOMPARE(report.seen().icon, QMessageBox::Warning);
    QCOMPARE(report.seen().text,
             QStringLiteral("已删除 1 个副本；以下 1 个文件已改动或被占用，未作处理：\n\n%1: 文件在处理后已被修改")
                 .arg(edited));
    QCOMPARE(entries(out), QStringList {QStringLiteral("乙.txt")});
    QCOMPARE(read_file(edited), QByteArray("乙\n用户改过\n"));
    QCOMPARE(read_file(paths.at(0)), QByteArray("甲\n"));

    // Taken back once: a second undo has nothing left to do.
    DialogHelper nothing(QMessageBox::Ok);
    window.undo_last_rename();
    // Checked without a retry: the box has to come and be answered within the call above.
    QCOMPARE(nothing.seen().text, QStringLiteral("没有可撤销的重命名。"));
    QCOMPARE(entries(out), QStringList {QStringLiteral("乙.txt")});
}

void TestRunSafety::undo_with_nothing_to_undo()
{
    // Declining the question changes nothing; a run that changed nothing keeps the last one's undo.
    QTemporaryDir dir;
    const QString a = write_test_file(dir.filePath(QStringLiteral("a.txt")), "标题\n");
    DocumentRenamerApp window;
    add_files(window, {a});
    choose_output_dir_active(window, dir.path());
    // The output directory is the folder the document lies in, so this is a renaming in place and
    // a question has to be confirmed first.
    run_to_end(window, true);
    const QString renamed = dir.filePath(QStringLiteral("标题.txt"));
    QCOMPARE(window.file_list(), QStringList {renamed});
    // The document now bears the name its title gives, so the second run skips it.
    QCOMPARE(run_to_end(window, true).text, QStringLiteral("处理完成！\n\n总文件数: 1\n成功: 0\n失败: 0\n跳过: 1"));

    {
        // The block ends this helper before the next two are made, so that it cannot answer one of
        // their boxes.
        DialogHelper question(QMessageBox::No);
        window.undo_last_rename();
        QCOMPARE(question.seen().text, QStringLiteral("将撤销上次重命名：恢复 1 个文件的原名。\n\n是否继续？"));
    }
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("标题.txt")});

    DialogHelper question(QMessageBox::Yes);
    DialogHelper done(QMessageBox::Ok);
    window.undo_last_rename();
    QTRY_VERIFY(done.appeared());
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("a.txt")});
    QCOMPARE(window.file_list(), QStringList {a});
}

// QTEST_MAIN makes a QApplication, which widgets need. The .moc include below it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestRunSafety)
#include "test_run_safety.moc"
