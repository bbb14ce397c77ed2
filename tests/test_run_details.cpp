// Why each document came out as it did, as the window shows it: the rows' tool tips and the
// "详细信息" log of the readers' messages.
#include "app/document_renamer_app.h"
#include "app/preview_controller.h"
#include "app/run_log_panel.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/test_files.h"
#include "worker/rename_thread.h"

#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// What a rich-text tool tip reads as.
QString plain(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

QListWidget* list_of(DocumentRenamerApp& window)
{
    return window.findChild<QListWidget*>(QStringLiteral("file_list_widget"));
}

void run_to_end(DocumentRenamerApp& window)
{
    // 同名.txt lies in the output directory: the start asks before it is renamed in place.
    DialogHelper in_place(QMessageBox::Yes);
    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    QTRY_VERIFY_WITH_TIMEOUT(summary.appeared(), 30000);
    QTRY_VERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("处理完成")));
    QVERIFY(window.rename_thread()->wait(10000));
}

} // namespace

class TestRunDetails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void row_tool_tips_data();
    void row_tool_tips();
    void queued_rows_show_the_whole_path();
    void log_holds_the_readers_lines_of_the_run();

private:
    QTemporaryDir m_dir;
    QString m_out;
    QStringList m_paths;
    std::unique_ptr<DocumentRenamerApp> m_window;
};

// One run over a document of every outcome; the tests read the window it leaves.
void TestRunDetails::initTestCase()
{
    const QDir root(m_dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    m_out = root.filePath(QStringLiteral("out"));
    m_paths = QStringList {root.filePath(QStringLiteral("src/a.txt")),
                           root.filePath(QStringLiteral("src/blank.txt")),
                           root.filePath(QStringLiteral("src/nul-byte.txt")),
                           root.filePath(QStringLiteral("src/folder.txt")),
                           root.filePath(QStringLiteral("src/gone.txt")),
                           root.filePath(QStringLiteral("src/damaged.docx")),
                           root.filePath(QStringLiteral("out/同名.txt"))};
    write_test_file(m_paths.at(0), "<b>标题</b> & 正文\n");
    write_test_file(m_paths.at(1), "   \n");
    write_test_file(m_paths.at(2), QByteArray("bad\0name\n", 9));
    write_test_file(m_paths.at(3), "标题\n");
    write_test_file(m_paths.at(4), "标题\n");
    write_test_file(m_paths.at(5), "not a zip archive");
    write_test_file(m_paths.at(6), "同名\n");

    m_window = std::make_unique<DocumentRenamerApp>();
    {
        DialogHelper chooser(m_paths.mid(0, 6));
        m_window->select_files();
    }
    {
        DialogHelper chooser(m_paths.mid(6));
        m_window->select_files();
    }
    {
        DialogHelper chooser(QStringList {m_out});
        m_window->select_output_dir();
    }
    // Between queueing and the run one document becomes a folder and one goes away.
    QVERIFY(QFile::remove(m_paths.at(3)) && root.mkdir(QStringLiteral("src/folder.txt")));
    QVERIFY(QFile::remove(m_paths.at(4)));
    run_to_end(*m_window);
}

void TestRunDetails::cleanupTestCase()
{
    m_window.reset();
}

void TestRunDetails::row_tool_tips_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("lines"); // each line of the tip; "…" at the end: starts so

    // Markup in a first line is shown as written.
    QTest::newRow("success") << 0
                             << QStringList {QStringLiteral("结果: 成功"),
                                             QStringLiteral("首行: <b>标题</b> & 正文"),
                                             QStringLiteral("新文件名: …")};
    // Why there is no line follows the fixed reason, then what the reader said.
    QTest::newRow("no first line") << 1
                                   << QStringList {QStringLiteral("结果: 跳过"),
                                                   QStringLiteral("首行: （空）"),
                                                   QStringLiteral("原因: 首行为空或无法读取"),
                                                   QStringLiteral("详细信息: 第一行是空行")};
    // The failure's reason is already the system's message; no detail repeats it.
    QTest::newRow("failure") << 2
                             << QStringList {QStringLiteral("结果: 失败"),
                                             QStringLiteral("首行: 无法读取"),
                                             QStringLiteral("原因: …")};
    QTest::newRow("name unchanged") << 6
                                    << QStringList {QStringLiteral("结果: 跳过"),
                                                    QStringLiteral("首行: 同名"),
                                                    QStringLiteral("原因: 文件名已相同")};
    QTest::newRow("folder in its place") << 3
                                         << QStringList {QStringLiteral("结果: 失败"),
                                                         QStringLiteral("首行: 无法读取"),
                                                         QStringLiteral("原因: …")};
    QTest::newRow("document gone") << 4
                                   << QStringList {QStringLiteral("结果: 跳过"),
                                                   QStringLiteral("首行: （空）"),
                                                   QStringLiteral("原因: 首行为空或无法读取"),
                                                   QStringLiteral("详细信息: …")};
    QTest::newRow("reader's message") << 5
                                      << QStringList {QStringLiteral("结果: 跳过"),
                                                      QStringLiteral("首行: （空）"),
                                                      QStringLiteral("原因: 首行为空或无法读取"),
                                                      QStringLiteral("详细信息: 无法识别的文件内容"),
                                                      QStringLiteral("读取DOCX文件失败: …")};
}

void TestRunDetails::row_tool_tips()
{
    QFETCH(int, row);
    QFETCH(QStringList, lines);
    const QStringList shown = plain(list_of(*m_window)->item(row)->toolTip()).split(QLatin1Char('\n'));
    QCOMPARE(shown.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        QString expected = lines.at(i);
        if (expected.endsWith(QChar(u'…'))) {
            expected.chop(1);
            QVERIFY2(shown.at(i).startsWith(expected) && shown.at(i).size() > expected.size(), qPrintable(shown.at(i)));
        } else {
            QCOMPARE(shown.at(i), expected);
        }
    }
    // The record's reason keeps its own words; the detail travels beside it.
    const RenameResult& record = m_window->results().at(row);
    QVERIFY(!record.reason.contains(QStringLiteral("详细信息")));
    // The system's words name the path.
    if (row == 4)
        QVERIFY2(record.detail.contains(m_paths.at(4)), qPrintable(record.detail));
}

void TestRunDetails::queued_rows_show_the_whole_path()
{
    QTemporaryDir dir;
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("粗体&amp;'b'.txt"); // "<" and ">" are not allowed there
#else
    const QString name = QStringLiteral("<b>粗体&amp;.txt");
#endif
    const QString path = write_test_file(QDir(dir.path()).filePath(name), "x");
    DocumentRenamerApp window;
    DialogHelper chooser(QStringList {path});
    window.select_files();
    QCOMPARE(list_of(window)->item(0)->text(), QStringLiteral("1. ") + name);
    QCOMPARE(plain(list_of(window)->item(0)->toolTip()), path);
}

void TestRunDetails::log_holds_the_readers_lines_of_the_run()
{
    auto* panel = m_window->findChild<RunLogPanel*>();
    QVERIFY(panel);
    // Collapsed until asked for, under the statistics.
    QCOMPARE(panel->toggle_button()->text(), QStringLiteral("详细信息"));
    QVERIFY(!panel->log_view()->isVisibleTo(m_window.get()));
    panel->toggle_button()->click();
    QVERIFY(panel->log_view()->isVisibleTo(m_window.get()));

    // Only the document the reader spoke about, under its name and place in the run.
    const QStringList lines = panel->log_view()->toPlainText().split(QLatin1Char('\n'));
    QVERIFY2(lines.size() == 2, qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines.at(0), QStringLiteral("[6/7] damaged.docx"));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("    读取DOCX文件失败: ")), qPrintable(lines.at(1)));
    QCOMPARE(panel->toggle_button()->toolTip(), QStringLiteral("读取文档时的提示信息: 1 条"));

    // A new run starts a new log.
    QVERIFY(QFile::remove(m_paths.at(5)));
    // Once the preview knows that every document left has its identical copy there already, the
    // window asks before copying them again.
    QTRY_VERIFY(m_window->findChild<PreviewController*>()->complete_for(
        {m_window->file_list(), m_window->output_dir(), TransferMode::Copy, false}));
    DialogHelper again(QMessageBox::Yes);
    run_to_end(*m_window);
    QCOMPARE(again.seen().title, QStringLiteral("确认"));
    QCOMPARE(panel->log_view()->toPlainText(), QString());
    QCOMPARE(panel->toggle_button()->toolTip(), QStringLiteral("读取文档时没有提示信息"));
}

QTEST_MAIN(TestRunDetails)
#include "test_run_details.moc"
