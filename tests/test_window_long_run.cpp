// A long run through the window: twenty thousand small documents queued from a folder and copied,
// the worker far quicker than the window. The window must keep every outcome, in its row and in
// the statistics, and must not nest its event processing once per document until the stack runs out.
#include "app/document_renamer_app.h"
#include "app/undo_last_run.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/test_files.h"
#include "tests/support/window_choosers.h"
#include "tests/support/wine.h"
#include "worker/rename_thread.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {

constexpr int DOCUMENTS = 20000;

// Every tenth document has no first line, the one after it a line no file name can hold; the
// others share their titles in pairs, so half of them take a "_1".
enum class Kind { Skipped, Failed, Copied };

Kind kind_of(int number)
{
    switch (number % 10) {
    case 0:
        return Kind::Skipped;
    case 1:
        return Kind::Failed;
    default:
        return Kind::Copied;
    }
}

QByteArray contents_of(int number)
{
    switch (kind_of(number)) {
    case Kind::Skipped:
        return "  \n";
    case Kind::Failed:
        return QByteArray("bad\0line\n", 9);
    case Kind::Copied:
        break;
    }
    return QStringLiteral("标题%1\n正文\n").arg(number / 2).toUtf8();
}

// Paths written as one string, separated by spaces.
QStringList paths(const char* listed)
{
    return QString::fromLatin1(listed).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class TestWindowLongRun : public QObject
{
    Q_OBJECT

private slots:
    void twenty_thousand_documents();
    // The list follows a batch of renames in one pass, exactly as it would one rename at a time.
    void list_follows_a_batch_of_renames_data();
    void list_follows_a_batch_of_renames();
};

void TestWindowLongRun::twenty_thousand_documents()
{
    if (running_under_wine())
        QSKIP("20,000 files through Wine's file layer outlast the test's time; the window code is the same");
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString src = root.filePath(QStringLiteral("src"));
    const QString out = root.filePath(QStringLiteral("out"));
    for (int number = 1; number <= DOCUMENTS; ++number)
        write_test_file(QDir(src).filePath(QStringLiteral("d%1.txt").arg(number)), contents_of(number));

    DocumentRenamerApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    {
        DialogHelper chooser(QStringList {src});
        window.select_folder();
    }
    QCOMPARE(window.file_list().size(), DOCUMENTS);
    {
        DialogHelper chooser(QStringList {out});
        window.select_output_dir();
    }

    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    QTRY_VERIFY_WITH_TIMEOUT(summary.appeared(), 240000);
    QTRY_VERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("处理完成")));
    QVERIFY(window.rename_thread()->wait(10000));

    constexpr int skipped = DOCUMENTS / 10;
    constexpr int failed = DOCUMENTS / 10;
    constexpr int copied = DOCUMENTS - skipped - failed;
    QCOMPARE(summary.seen().text,
             QStringLiteral("处理完成！\n\n总文件数: %1\n成功: %2\n失败: %3\n跳过: %4")
                 .arg(DOCUMENTS)
                 .arg(copied)
                 .arg(failed)
                 .arg(skipped));
    QCOMPARE(field<QTextEdit>(window, "stats_text")->toPlainText(),
             QStringLiteral("成功: %1 | 失败: %2 | 跳过: %3").arg(copied).arg(failed).arg(skipped));
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("处理完成 - 成功: %1, 失败: %2, 跳过: %3").arg(copied).arg(failed).arg(skipped));
    QCOMPARE(field<QProgressBar>(window, "progress_bar")->value(), 100);

    // Each row shows its own document's outcome: the folder's order is the list's, not the numbers'.
    auto* list = field<QListWidget>(window, "file_list_widget");
    QCOMPARE(list->count(), DOCUMENTS);
    QCOMPARE(window.results().size(), DOCUMENTS);
    for (int row = 0; row < DOCUMENTS; ++row) {
        const RenameResult& result = window.results().at(row);
        QCOMPARE(result.index, row + 1);
        const QString name = result.original_name;
        const int number = name.mid(1, name.size() - 5).toInt();
        QString mark;
        QString new_name = name;
        switch (kind_of(number)) {
        case Kind::Skipped:
            mark = QStringLiteral("○");
            break;
        case Kind::Failed:
            mark = QStringLiteral("✗");
            break;
        case Kind::Copied:
            mark = QStringLiteral("✓");
            new_name = result.new_name;
            const QString title = QStringLiteral("标题%1").arg(number / 2);
            QVERIFY2(new_name == title + QStringLiteral(".txt") || new_name == title + QStringLiteral("_1.txt"),
                     qPrintable(new_name));
            break;
        }
        const QString expected
            = mark + QStringLiteral(" [%1] ").arg(row + 1) + name + QStringLiteral(" -> ") + new_name;
        if (list->item(row)->text() != expected)
            QFAIL(qPrintable(QStringLiteral("row %1: %2, not %3").arg(row).arg(list->item(row)->text(), expected)));
    }

    // Every copy stands under its final name, and nothing temporary is left beside them.
    const QStringList copies = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(copies.size(), copied);
    for (const QString& name : copies)
        QVERIFY2(name.startsWith(QStringLiteral("标题")) && name.endsWith(QStringLiteral(".txt")), qPrintable(name));
}

void TestWindowLongRun::list_follows_a_batch_of_renames_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("renames"); // from, to, from, to, ...
    QTest::addColumn<QStringList>("followed");

    QTest::newRow("each its own") << paths("/a /b") << paths("/a /x /b /y") << paths("/x /y");
    QTest::newRow("a chain within the batch") << paths("/a /b") << paths("/a /x /x /z") << paths("/z /b");
    QTest::newRow("new path listed already: left") << paths("/a /x") << paths("/a /x") << paths("/a /x");
    QTest::newRow("a freed path taken by a later step") << paths("/a /b") << paths("/a /x /b /a") << paths("/x /a");
    QTest::newRow("not listed (cleared during the run)") << paths("/c") << paths("/a /x") << paths("/c");
}

void TestWindowLongRun::list_follows_a_batch_of_renames()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, renames);
    QFETCH(QStringList, followed);
    QList<JournalStep> steps;
    QStringList one_at_a_time = list;
    for (int i = 0; i + 1 < renames.size(); i += 2) {
        JournalStep step;
        step.kind = JournalStep::Kind::Renamed;
        step.from = renames.at(i);
        step.to = renames.at(i + 1);
        steps << step;
        follow_step(one_at_a_time, step.from, step.to);
    }
    QCOMPARE(one_at_a_time, followed);
    follow_steps(list, steps);
    QCOMPARE(list, followed);
}

QTEST_MAIN(TestWindowLongRun)
#include "test_window_long_run.moc"
