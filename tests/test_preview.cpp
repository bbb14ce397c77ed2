// The preview through the window, with real files and real dialogs: each row's prediction is what
// the following run does, it follows changes of the list and the output directory made while it
// is being computed, it touches no file, and a run that would only duplicate copies asks first.
#include "app/document_renamer_app.h"
#include "app/preview_controller.h"
#include "app/preview_rows.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/preview_rows_access.h"
#include "tests/support/test_files.h"
#include "tests/support/window_choosers.h"
#include "worker/rename_thread.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The marker keeps a file that cannot be opened distinct from an empty one, which reads as an
// empty array.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A snapshot with one line per file, made of path, modification time in milliseconds and content
// in hex. Equal snapshots mean that no file was added, removed, renamed, rewritten or touched.
// Empty directories do not show.
QStringList tree(const QString& root)
{
    QStringList lines;
    // Hidden files are included, so a temporary file left behind under a dotted name would be
    // noticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        lines << path + QLatin1Char(' ')
                + QString::number(QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch())
                + QLatin1Char(' ') + QString::fromUtf8(read_file(path).toHex());
    }
    // The iterator promises no order, so two snapshots are comparable only after sorting.
    lines.sort();
    return lines;
}

// The controller is found as a child object of the window, which keeps owning it.
PreviewController* preview_of(DocumentRenamerApp& window)
{
    return window.findChild<PreviewController*>();
}

// An empty text marks a row still waiting for its prediction. With no texts at all this is true,
// so rows have to be added before waiting on it.
bool every_row_predicted(DocumentRenamerApp& window)
{
    return !predicted_texts(window).contains(QString());
}

// Starts a run, accepts the summary dialog and returns the results. A run that does not reach its
// summary within a minute gives an empty list, which the size check of a caller turns into a
// failure.
QList<RenameResult> run_to_end(DocumentRenamerApp& window)
{
    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    // Waiting this way keeps the event loop running, so signals from the worker thread and the
    // dialog are processed.
    if (!QTest::qWaitFor([&] { return summary.appeared(); }, 60000))
        return {};
    // The summary may appear while the thread is still finishing, so the thread gets up to ten
    // seconds to end before the results are read.
    window.rename_thread()->wait(10000);
    return window.results();
}

// Compares field by field, so a prediction has to match the run in its reason and status as well
// as in the new name.
bool same_record(const RenameResult& a, const RenameResult& b)
{
    return a.index == b.index && a.original_name == b.original_name && a.status == b.status
        && a.first_line == b.first_line && a.new_name == b.new_name && a.reason == b.reason && a.success == b.success;
}

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void preview_of_a_mixed_list_is_what_the_run_does_data();
    void preview_of_a_mixed_list_is_what_the_run_does();
    void preview_follows_changes_made_while_it_computes();
    void second_run_over_the_same_output_asks_first();
};

// Both transfer modes use the same files and differ in the verb shown, in the confirmation and in
// what happens to the originals.
void TestPreview::preview_of_a_mixed_list_is_what_the_run_does_data()
{
    QTest::addColumn<bool>("keep_original");
    QTest::newRow("copies") << true;
    QTest::newRow("moves") << false;
}

void TestPreview::preview_of_a_mixed_list_is_what_the_run_does()
{
    QFETCH(bool, keep_original);
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QStringList files = {
        write_test_file(root.filePath(QStringLiteral("src/a.txt")), "标题\n甲"), // copied or moved
        write_test_file(root.filePath(QStringLiteral("src/b.txt")), "标题\n乙"), // collides inside the batch
        write_test_file(root.filePath(QStringLiteral("src/c.txt")), "已有\n"), // collides with a file there
        write_test_file(root.filePath(QStringLiteral("src/d.txt")), "  \n"), // no line: skipped
        write_test_file(root.filePath(QStringLiteral("out/e.txt")), "乙方\n"), // renamed in place
        write_test_file(root.filePath(QStringLiteral("out/f.txt")), "e\n"), // takes the name e.txt gives up
        write_test_file(root.filePath(QStringLiteral("out/g.txt")), "g\n"), // already named so: skipped
    };
    write_test_file(root.filePath(QStringLiteral("out/已有.txt")), "别的");

    DocumentRenamerApp window;
    add_files(window, files);
    choose_output_dir(window, out);
    window.findChild<QCheckBox*>(QStringLiteral("keep_original_cb"))->setChecked(keep_original);
    const QStringList before = tree(dir.path());
    QTRY_VERIFY(every_row_predicted(window));
    QCOMPARE(tree(dir.path()), before); // predicting touched nothing

    const QString verb = keep_original ? QStringLiteral("复制") : QStringLiteral("移动");
    QCOMPARE(predicted_texts(window),
             QStringList({QStringLiteral("→ 标题.txt（%1）").arg(verb),
                          QStringLiteral("→ 标题_1.txt（%1）").arg(verb),
                          QStringLiteral("→ 已有_1.txt（%1）").arg(verb),
                          QStringLiteral("跳过（首行为空或无法读取）"),
                          QStringLiteral("→ 乙方.txt（重命名）"),
                          QStringLiteral("→ e.txt（重命名）"),
                          QStringLiteral("不变（文件名已相同）")}));
    QCOMPARE(rows_of(window)->item(0)->data(preview_rows::ToolTipRole).toString(),
             QStringLiteral("首行: 标题\n将%1为: %2").arg(verb, QDir(out).filePath(QStringLiteral("标题.txt"))));
    // The row texts themselves stay as they are.
    QCOMPARE(rows_of(window)->item(0)->text(), QStringLiteral("1. a.txt"));
    const QList<Prediction> predictions = preview_of(window)->predictions();

    // Moving asks first; so does copying, since e, f and g lie in the output directory already.
    DialogHelper confirm(QMessageBox::Yes);
    const QList<RenameResult> results = run_to_end(window);
    QCOMPARE(results.size(), predictions.size());
    for (int i = 0; i < results.size(); ++i)
        QVERIFY2(same_record(results.at(i), predictions.at(i).step.record), qPrintable(results.at(i).new_name));
    QCOMPARE(QFile::exists(files.at(0)), keep_original);
    QCOMPARE(read_file(QDir(out).filePath(QStringLiteral("已有.txt"))), QByteArray("别的"));
}

void TestPreview::preview_follows_changes_made_while_it_computes()
{
    // Enough work for the changes below to arrive while predictions are still being computed.
    constexpr int documents = 400;
    QTemporaryDir dir;
    const QDir root(dir.path());
    for (const char* name : {"src", "more", "out1", "out2"})
        QVERIFY(root.mkdir(QString::fromLatin1(name)));
    for (int i = 0; i < documents; ++i)
        write_test_file(root.filePath(QStringLiteral("src/d%1.txt").arg(i)),
                        QStringLiteral("标题%1\n").arg(i).toUtf8());
    write_test_file(root.filePath(QStringLiteral("more/z.txt")), "最后\n");
    // In the second output directory every plain name is taken.
    for (int i = 0; i < documents; ++i)
        write_test_file(root.filePath(QStringLiteral("out2/标题%1.txt").arg(i)), "x");

    DocumentRenamerApp window;
    // Chosen before the folder is added, so the first computation is aimed at out1, where every
    // plain name is free.
    choose_output_dir(window, root.filePath(QStringLiteral("out1")));
    add_folder(window, root.filePath(QStringLiteral("src")));
    // Changed at once, while the first computation has barely begun.
    choose_output_dir(window, root.filePath(QStringLiteral("out2")));
    // A second change on top of the first: the list grows as well, by one row at the end.
    add_folder(window, root.filePath(QStringLiteral("more")));
    QTRY_VERIFY_WITH_TIMEOUT(every_row_predicted(window), 30000);
    // Filled rows alone could come from an outdated computation. This asks whether the predictions
    // belong to the current list, directory and mode.
    QVERIFY(preview_of(window)->complete_for({window.file_list(), window.output_dir(), TransferMode::Copy, false}));

    const QStringList texts = predicted_texts(window);
    QCOMPARE(texts.size(), documents + 1);
    for (int row = 0; row < documents; ++row) {
        // The number is taken from the file name, not from the row, so the order in which the
        // folder was listed does not matter: d17 gives 标题17_1.txt. A text without _1 would be left
        // over from out1.
        const QString name = QFileInfo(window.file_list().at(row)).completeBaseName();
        QCOMPARE(texts.at(row), QStringLiteral("→ 标题%1_1.txt（复制）").arg(name.mid(1)));
    }
    // No file called 最后.txt exists in out2, so this row keeps the plain name.
    QCOMPARE(texts.last(), QStringLiteral("→ 最后.txt（复制）"));
    QCOMPARE(preview_of(window)->predictions().size(), documents + 1);

    // Clearing the list takes the predictions with it; nothing stale comes back later.
    window.clear_file_list();
    // Lets the event loop run for a moment, so that any late result would be delivered and show up
    // in the checks below.
    QTest::qWait(50);
    QCOMPARE(rows_of(window)->count(), 0);
    QVERIFY(preview_of(window)->predictions().isEmpty());
}

void TestPreview::second_run_over_the_same_output_asks_first()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QStringList files = {write_test_file(root.filePath(QStringLiteral("a.txt")), "甲\n"),
                               write_test_file(root.filePath(QStringLiteral("b.txt")), "乙\n"),
                               write_test_file(root.filePath(QStringLiteral("c.txt")), "\n"),
                               write_test_file(root.filePath(QStringLiteral("d.txt")), "同名\n一"),
                               write_test_file(root.filePath(QStringLiteral("e.txt")), "同名\n二")};
    DocumentRenamerApp window;
    add_files(window, files);
    choose_output_dir(window, out);
    QTRY_VERIFY(preview_of(window)->complete_for({window.file_list(), out, TransferMode::Copy, false}));
    run_to_end(window); // no question: nothing is there yet

    // The end of the run predicts the next one: the same copies again, as "_1".
    QTRY_VERIFY(preview_of(window)->complete_for({window.file_list(), out, TransferMode::Copy, false}));
    // e's copy is 同名_1.txt, behind 同名.txt that holds d: found wherever it lies along the probe.
    QCOMPARE(predicted_texts(window),
             QStringList({QStringLiteral("→ 甲_1.txt（复制，已有相同副本）"),
                          QStringLiteral("→ 乙_1.txt（复制，已有相同副本）"),
                          QStringLiteral("跳过（首行为空或无法读取）"),
                          QStringLiteral("→ 同名_2.txt（复制，已有相同副本）"),
                          QStringLiteral("→ 同名_3.txt（复制，已有相同副本）")}));
    QVERIFY(rows_of(window)
                ->item(4)
                ->data(preview_rows::ToolTipRole)
                .toString()
                .contains(QStringLiteral("输出目录中的“同名_1.txt”与此文件内容相同")));
    QVERIFY(rows_of(window)->item(0)->data(preview_rows::DuplicateRole).toBool());
    QCOMPARE(rows_of(window)->item(0)->text(), QStringLiteral("✓ [1] a.txt -> 甲.txt"));

    {
        DialogHelper question(QMessageBox::No);
        window.start_rename();
        QVERIFY(question.appeared());
        QCOMPARE(question.seen().title, QStringLiteral("确认"));
        QCOMPARE(question.seen().default_button, QMessageBox::No);
        QVERIFY(question.seen().text.startsWith(QStringLiteral("输出目录中已有这些文件的相同副本")));
    }
    QVERIFY(window.findChild<QPushButton*>(QStringLiteral("start_btn"))->isEnabled());
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 4);

    // One document with a changed text is reason enough to run without asking.
    write_test_file(files.at(1), "乙\n新版");
    window.select_all_files(); // no refresh: the preview is recomputed on its triggers only
    choose_output_dir(window, out);
    QTRY_VERIFY(preview_of(window)->complete_for({window.file_list(), out, TransferMode::Copy, false}));
    QCOMPARE(predicted_texts(window).at(1), QStringLiteral("→ 乙_1.txt（复制）"));
    run_to_end(window);
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 8);
}

// Creates a full application object, which the window and its dialogs need.
QTEST_MAIN(TestPreview)
#include "test_preview.moc"
