// The kept journals of past runs: listing, pruning, and taking an older run back from the window.
#include "app/document_renamer_app.h"
#include "app/run_history.h"
#include "app/run_history_dialog.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/test_files.h"
#include "tests/support/window_choosers.h"
#include "worker/file_fingerprint.h"
#include "worker/rename_thread.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A journal in the history with one announced copy, started at `started`.
QString kept_run(const QDateTime& started, const QString& folder)
{
    JournalHeader header = journal_header_for(folder, {}, QStringLiteral("test"));
    header.started = started;
    auto created = run_history::begin(header);
    if (!std::holds_alternative<std::unique_ptr<RunJournal>>(created))
        return {};
    std::unique_ptr<RunJournal> journal = std::move(std::get<std::unique_ptr<RunJournal>>(created));
    const QString path = journal->path();
    JournalStep step;
    step.kind = JournalStep::Kind::Copied;
    step.index = 1;
    step.from = QDir(folder).filePath(QStringLiteral("a.txt"));
    step.to = QDir(folder).filePath(QStringLiteral("甲.txt"));
    step.after.sha256 = QByteArray(32, 'x');
    journal->intend(step);
    run_history::end(std::move(journal));
    return path;
}

// Runs `act` on the history dialog once the window has opened it.
void when_history_shown(std::function<void(RunHistoryDialog&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto* dialog = qobject_cast<RunHistoryDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        // The dialog helpers' mark: they answer the boxes shown over it, not the dialog itself.
        dialog->setProperty("dialog_helper_handled", true);
        act(*dialog);
    });
    timer->start();
}

// A run of the window to its end, its summary box answered.
bool run_to_end(DocumentRenamerApp& window)
{
    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    if (!QTest::qWaitFor([&] { return summary.appeared(); }, 60000))
        return false;
    window.rename_thread()->wait(10000);
    return true;
}

} // namespace

class TestRunHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void pruning_keeps_the_newest();
    void pruning_keeps_within_a_size_data();
    void pruning_keeps_within_a_size();
    void run_that_changed_nothing_is_not_kept();
    void older_run_is_undone_from_the_window();

private:
    QTemporaryDir m_data;
};

void TestRunHistory::initTestCase()
{
    // A data folder of this test's own: the other tests' runs would be counted and pruned here.
    QVERIFY(m_data.isValid());
#ifdef Q_OS_WIN
    // Windows names its data folders without a variable: the test mode's folders are apart.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(run_history::folder().contains(QStringLiteral("qttest")));
#else
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    QVERIFY(run_history::folder().startsWith(m_data.path()));
#endif
}

void TestRunHistory::init()
{
    QDir(run_history::folder()).removeRecursively();
}

void TestRunHistory::pruning_keeps_the_newest()
{
    QTemporaryDir dir;
    const QDateTime first(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    // Kept out of order: the oldest go whatever order they were written in.
    QStringList kept;
    for (int run = 0; run < run_history::KEPT_RUNS + 3; ++run) {
        const int minute = (run * 7) % (run_history::KEPT_RUNS + 3);
        kept << kept_run(first.addSecs(60 * minute), dir.path());
        QVERIFY(!kept.last().isEmpty());
    }
    const QList<run_history::Entry> listed = run_history::list();
    QCOMPARE(listed.size(), run_history::KEPT_RUNS);
    QCOMPARE(entries(run_history::folder()).size(), run_history::KEPT_RUNS);
    // Newest first; the three oldest minutes are gone.
    for (int at = 0; at < listed.size(); ++at) {
        QCOMPARE(listed.at(at).started, first.addSecs(60 * (run_history::KEPT_RUNS + 2 - at)).toLocalTime());
        QCOMPARE(listed.at(at).copies, 1);
        QCOMPARE(listed.at(at).output_dir, journal_path(dir.path()));
        QVERIFY(!listed.at(at).undone());
    }

    // A run marked as taken back stays listed, and says so.
    QVERIFY(!run_history::mark_undone(listed.at(3).path));
    const QList<run_history::Entry> again = run_history::list();
    QCOMPARE(again.size(), run_history::KEPT_RUNS);
    QVERIFY(again.at(3).undone());
    QVERIFY(!again.at(2).undone() && !again.at(4).undone());
}

void TestRunHistory::pruning_keeps_within_a_size_data()
{
    QTest::addColumn<int>("room"); // in journals of the size these runs write
    QTest::addColumn<int>("kept");
    QTest::newRow("room for all") << 10 << 4;
    QTest::newRow("room for two") << 2 << 2;
    QTest::newRow("no room: the newest stays") << 0 << 1;
}

void TestRunHistory::pruning_keeps_within_a_size()
{
    QFETCH(int, room);
    QFETCH(int, kept);
    QTemporaryDir dir;
    const QDateTime first(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    qint64 largest = 0;
    for (int run = 0; run < 4; ++run) {
        const QString path = kept_run(first.addSecs(60 * run), dir.path());
        QVERIFY(!path.isEmpty());
        largest = std::max(largest, QFileInfo(path).size());
    }
    run_history::prune(run_history::KEPT_RUNS, room * largest + largest / 2);
    const QList<run_history::Entry> listed = run_history::list();
    QCOMPARE(listed.size(), kept);
    for (int at = 0; at < listed.size(); ++at)
        QCOMPARE(listed.at(at).started, first.addSecs(60 * (3 - at)).toLocalTime());
}

void TestRunHistory::run_that_changed_nothing_is_not_kept()
{
    QTemporaryDir dir;
    run_history::Recorder recorder;
    RunJournal* journal = recorder.begin({dir.filePath(QStringLiteral("a.txt"))}, dir.path());
    QVERIFY2(journal, qPrintable(recorder.problem()));
    QCOMPARE(entries(run_history::folder()).size(), 1);
    recorder.end();
    QCOMPARE(entries(run_history::folder()), QStringList());
    QCOMPARE(recorder.last_run(), QString());
    QVERIFY(run_history::list().isEmpty());
}

// Two runs of copies; the first is taken back from the history, with the checks of any undo,
// and the second stays as it is, still offered by "撤销上次重命名".
void TestRunHistory::older_run_is_undone_from_the_window()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QStringList first_run = {write_test_file(root.filePath(QStringLiteral("src/a.txt")), "甲\n"),
                                   write_test_file(root.filePath(QStringLiteral("src/b.txt")), "乙\n"),
                                   write_test_file(root.filePath(QStringLiteral("src/c.txt")), "丙\n")};
    const QString second_run = write_test_file(root.filePath(QStringLiteral("src/d.txt")), "丁\n");

    DocumentRenamerApp window;
    window.findChild<QCheckBox*>(QStringLiteral("keep_original_cb"))->setChecked(true);
    {
        DialogHelper chooser(QStringList {out});
        window.select_output_dir();
    }
    add_files(window, first_run);
    QVERIFY(run_to_end(window));
    window.clear_file_list();
    add_files(window, {second_run});
    QVERIFY(run_to_end(window));
    QCOMPARE(
        entries(out),
        QStringList(
            {QStringLiteral("丁.txt"), QStringLiteral("丙.txt"), QStringLiteral("乙.txt"), QStringLiteral("甲.txt")}));
    // The table of the last run says what was done to each document and where it went.
    const QString table = root.filePath(QStringLiteral("表格.csv"));
    {
        DialogHelper save(QStringList {table});
        DialogHelper saved(QMessageBox::Ok);
        window.export_table();
        QCOMPARE(save.seen().title, QStringLiteral("导出表格"));
        QCOMPARE(saved.seen().text, QStringLiteral("表格导出成功！"));
    }
    QCOMPARE(read_file(table),
             "\xEF\xBB\xBF"
                 + QStringLiteral("序号,原文件名,处理方式,状态,首行内容,新文件名,原路径,目标路径,原因,详情\r\n"
                                  "1,d.txt,复制,成功,丁,丁.txt,%1,%2,,\r\n")
                       .arg(journal_path(second_run), journal_path(QDir(out).filePath(QStringLiteral("丁.txt"))))
                       .toUtf8());

    // Changed since: this copy is the user's now, and stays.
    write_test_file(QDir(out).filePath(QStringLiteral("乙.txt")), "乙\n改过\n");

    QList<run_history::Entry> listed = run_history::list();
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.at(0).copies, 1);
    QCOMPARE(listed.at(1).copies, 3);
    QCOMPARE(listed.at(1).output_dir, journal_path(out));

    QStringList rows;
    QString question;
    {
        // Answered only once the history is up, which they would otherwise take for their box.
        std::unique_ptr<DialogHelper> asked;
        std::unique_ptr<DialogHelper> report;
        when_history_shown([&](RunHistoryDialog& dialog) {
            QTreeWidget* list = dialog.run_list();
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                rows << list->topLevelItem(row)->text(2) + QLatin1Char('|') + list->topLevelItem(row)->text(3);
            list->setCurrentItem(list->topLevelItem(1));
            asked = std::make_unique<DialogHelper>(QMessageBox::Yes);
            report = std::make_unique<DialogHelper>(QMessageBox::Ok);
            dialog.undo_button()->click();
        });
        window.undo_older_run();
        QVERIFY(asked && report);
        QVERIFY(report->appeared());
        question = asked->seen().text;
        QCOMPARE(report->seen().icon, QMessageBox::Warning);
        QCOMPARE(report->seen().text,
                 QStringLiteral("已删除 2 个副本；以下 1 个文件已改动或被占用，未作处理：\n\n%1: 文件在处理后已被修改")
                     .arg(journal_path(QDir(out).filePath(QStringLiteral("乙.txt")))));
    }
    QCOMPARE(rows,
             QStringList({QStringLiteral("1 个文件：复制 1 个|可撤销"), QStringLiteral("3 个文件：复制 3 个|可撤销")}));
    QVERIFY2(question.contains(QStringLiteral("删除 3 个未被修改的副本")), qPrintable(question));
    QCOMPARE(entries(out), QStringList({QStringLiteral("丁.txt"), QStringLiteral("乙.txt")}));
    QCOMPARE(read_file(QDir(out).filePath(QStringLiteral("乙.txt"))), QByteArray("乙\n改过\n"));
    for (const QString& original : first_run + QStringList {second_run})
        QVERIFY(QFile::exists(original));

    // Taken back once: listed as such, no longer offered.
    listed = run_history::list();
    QCOMPARE(listed.size(), 2);
    QVERIFY(!listed.at(0).undone());
    QVERIFY(listed.at(1).undone());
    {
        bool offered = true;
        when_history_shown([&](RunHistoryDialog& dialog) {
            dialog.run_list()->setCurrentItem(dialog.run_list()->topLevelItem(1));
            offered = dialog.undo_button()->isEnabled();
            dialog.reject();
        });
        window.undo_older_run();
        QVERIFY(!offered);
    }

    // The last run is still the undo button's.
    {
        DialogHelper asked(QMessageBox::Yes);
        DialogHelper done(QMessageBox::Ok);
        window.undo_last_rename();
        QTRY_VERIFY(done.appeared());
        QCOMPARE(asked.seen().text, QStringLiteral("将撤销上次重命名：删除 1 个未被修改的副本。\n\n是否继续？"));
        QCOMPARE(done.seen().text, QStringLiteral("已撤销上次重命名：已删除 1 个副本。"));
    }
    QCOMPARE(entries(out), QStringList({QStringLiteral("乙.txt")}));
    QVERIFY(run_history::list().at(0).undone());
}

QTEST_MAIN(TestRunHistory)
#include "test_run_history.moc"
