/*
 * Starts the batch program as a child process on documents in a temporary folder, then checks its
 * exit code, its output and the JSON records it wrote. The records hold one object a line in the
 * order of the arguments, with a summary object last. Each test builds its own folder, so the runs
 * share nothing but the path of the program. Table-driven tests take their rows from the slot of
 * the same name ending in _data, which Qt Test calls first.
 */
#include "reader/ocr/ocr_session.h"
#include "tests/support/test_files.h"
#include "worker/rename_result.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// corvanel-batch as a process: what benchmarks and users' scripts see.
class TestBatchCli : public QObject
{
    Q_OBJECT

private slots:
    void writes_one_record_per_file_then_the_summary();
    void wrong_arguments_print_usage_data();
    void wrong_arguments_print_usage();
    void ocr_option_reads_scans();
    void title_mode_data();
    void title_mode();

private:
    // CORVANEL_BINARY_DIR has to expand to a string literal, as it is joined to the rest of the
    // path at compile time.
    const QString m_program = QStringLiteral(CORVANEL_BINARY_DIR "/corvanel-batch");
};

void TestBatchCli::writes_one_record_per_file_then_the_summary()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString first = write_test_file(dir.filePath(QStringLiteral("a.txt")), "季度报告\n");
    // Nothing but a line end, so there is no first line to name it after: this document must come
    // out as skipped, not failed.
    const QString second = write_test_file(dir.filePath(QStringLiteral("b.txt")), "\n");
    const QString records = dir.filePath(QStringLiteral("records.jsonl"));

    QProcess process;
    process.start(m_program, {QStringLiteral("--jsonl"), records, out, first, second});
    // False on a timeout as well as on a failed start, so a program that hangs fails the test
    // after 30 seconds.
    QVERIFY(process.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    QFile file(records);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Without trimmed() the final line end would add an empty fourth element.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);

    // Must stay in alphabetical order, because QJsonObject::keys() returns its keys sorted.
    const QStringList keys {QStringLiteral("first_line"),
                            QStringLiteral("index"),
                            QStringLiteral("new_name"),
                            QStringLiteral("original_name"),
                            QStringLiteral("reason"),
                            QStringLiteral("status"),
                            QStringLiteral("success")};
    const QJsonObject done = QJsonDocument::fromJson(lines.at(0)).object();
    QCOMPARE(done.keys(), keys);
    // toInt() turns a non-number into 0; this check says outright that the index is a JSON number.
    // Indexes count from 1.
    QVERIFY(done.value(QStringLiteral("index")).isDouble());
    QCOMPARE(done.value(QStringLiteral("index")).toInt(), 1);
    QCOMPARE(done.value(QStringLiteral("success")), QJsonValue(true));
    QCOMPARE(done.value(QStringLiteral("new_name")).toString(), QStringLiteral("季度报告.txt"));
    QVERIFY(QFile::exists(QDir(out).filePath(QStringLiteral("季度报告.txt"))));

    const QJsonObject skipped = QJsonDocument::fromJson(lines.at(1)).object();
    QCOMPARE(skipped.value(QStringLiteral("status")).toString(), QStringLiteral("跳过"));
    QCOMPARE(skipped.value(QStringLiteral("success")), QJsonValue(false));

    const QJsonObject summary = QJsonDocument::fromJson(lines.at(2)).object();
    // Compares the whole object, so an extra or a missing key fails too. The counts add up: 1
    // success, 0 failures and 1 skipped make 2.
    QCOMPARE(summary,
             QJsonObject({{QStringLiteral("total"), 2},
                          {QStringLiteral("success"), 1},
                          {QStringLiteral("fail"), 0},
                          {QStringLiteral("skip"), 1}}));
}

void TestBatchCli::wrong_arguments_print_usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    // The option takes r.jsonl as its value, which leaves no argument to be the output folder.
    QTest::newRow("no output directory") << QStringList {QStringLiteral("--jsonl"), QStringLiteral("r.jsonl")};
    QTest::newRow("unknown option") << QStringList {
        QStringLiteral("--csv"), QStringLiteral("r"), QStringLiteral("out")};
    QTest::newRow("--ocr alone") << QStringList {QStringLiteral("--ocr")};
    QTest::newRow("unknown title mode") << QStringList {QStringLiteral("--title"),
                                                        QStringLiteral("largest"),
                                                        QStringLiteral("--jsonl"),
                                                        QStringLiteral("r.jsonl"),
                                                        QStringLiteral("out")};
}

// With --ocr a scanned PDF is named after its recognised title, and its record says so.
void TestBatchCli::ocr_option_reads_scans()
{
    // A build without OCR skips the test instead of failing it.
    if (ocr::OcrSession::unavailable_reason())
        QSKIP("no OCR module in this build");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString scan = dir.filePath(QStringLiteral("scan.pdf"));
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/pdf/scan-chinese.pdf"), scan));
    const QString records = dir.filePath(QStringLiteral("records.jsonl"));

    QProcess process;
    process.start(m_program, {QStringLiteral("--ocr"), QStringLiteral("--jsonl"), records, out, scan});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // The whole of standard output is compared, so the run may print this one line and nothing
    // else.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("使用OCR识别: 房屋租赁合同\n"));
    QFile file(records);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reads the first record alone and leaves the summary unread; the JSON parser ignores the line
    // end that readLine() keeps.
    const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
    QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("成功"));
    QCOMPARE(record.value(QStringLiteral("new_name")).toString(), QStringLiteral("房屋租赁合同.pdf"));
    QCOMPARE(record.value(QStringLiteral("reason")).toString(), OCR_REASON);
}

void TestBatchCli::wrong_arguments_print_usage()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    // Relative names in the rows would resolve against the test's own working directory if a row
    // were accepted by mistake.
    process.start(m_program, arguments);
    QVERIFY(process.waitForFinished(30000));
    // 2 is the code for a command line that is refused. Only the start of the usage text is
    // compared, so options can be added after it.
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().startsWith("usage: corvanel-batch --jsonl RECORDS OUTPUT_DIR"));
}

void TestBatchCli::title_mode_data()
{
    QTest::addColumn<QStringList>("mode"); // the --title arguments, none for the default
    QTest::addColumn<QString>("new_name");
    QTest::addColumn<bool>("with_source"); // the records carry the name's source and alternatives
    QTest::newRow("default: the first line") << QStringList() << QStringLiteral("秘密★启用前.txt") << false;
    QTest::newRow("first line, asked for") << QStringList {QStringLiteral("--title"), QStringLiteral("first-line")}
                                           << QStringLiteral("秘密★启用前.txt") << false;
    QTest::newRow("smart: the title below the marks")
        << QStringList {QStringLiteral("--title"), QStringLiteral("smart")}
        << QStringLiteral("关于开展夏季爱国卫生运动的通知.txt") << true;
    // The pattern joins the title, a colon and the original name without its extension:
    // "秘密★启用前:a". The option then turns the half-width colon into "：", and .txt follows.
    QTest::newRow("a pattern, full-width replacement") << QStringList {QStringLiteral("--pattern"),
                                                                       QStringLiteral("{标题}:{原文件名}"),
                                                                       QStringLiteral("--full-width")}
                                                       << QStringLiteral("秘密★启用前：a.txt") << false;
}

// The title mode, in a run and in a dry run alike; without it the records are as they always were.
void TestBatchCli::title_mode()
{
    QFETCH(QStringList, mode);
    QFETCH(QString, new_name);
    QFETCH(bool, with_source);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString out = dir.filePath(QStringLiteral("out"));
    // The first line is a secrecy mark, then come a blank line, a date and the real title on the
    // fourth line. First-line mode stops at the mark; smart mode has to pass both the mark and the
    // date.
    const QString document = write_test_file(dir.filePath(QStringLiteral("a.txt")),
                                             "秘密★启用前\n\n2026年4月7日\n关于开展夏季爱国卫生运动的通知\n正文");
    // The dry run has to come first: after a real run the output folder would already hold
    // new_name, and the check at the end of the pass would fail.
    for (const bool dry_run : {true, false}) {
        const QString records = dir.filePath(QStringLiteral("records.jsonl"));
        QStringList arguments = mode;
        if (dry_run)
            arguments.prepend(QStringLiteral("--dry-run"));
        arguments << QStringLiteral("--jsonl") << records << out << document;
        QProcess process;
        process.start(m_program, arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QFile file(records);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(file.readAll().split('\n').first()).object();
        QCOMPARE(record.value(QStringLiteral("new_name")).toString(), new_name);
        QCOMPARE(record.contains(QStringLiteral("source")), with_source);
        if (with_source) {
            // The first alternative is the mark on line one, which is the name the default mode
            // would have given.
            const QJsonArray alternatives = record.value(QStringLiteral("alternatives")).toArray();
            QVERIFY(!alternatives.isEmpty());
            QCOMPARE(alternatives.first().toObject().value(QStringLiteral("title")).toString(),
                     QStringLiteral("秘密★启用前"));
        }
        // Present after the real run and absent after the dry one, though both records give the
        // same name.
        QCOMPARE(QFileInfo::exists(QDir(out).filePath(new_name)), !dry_run);
    }
}

// Runs under a QCoreApplication, so no display is needed. The .moc is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBatchCli)
#include "test_batch_cli.moc"
