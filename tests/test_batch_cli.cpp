/*
 * Starts the batch program as a child process and checks what comes out of it: exit code, standard
 * output and error, the JSON Lines records and the files on disk. Tests that touch documents work
 * in a temporary directory of their own and wait for the process to end before reading its
 * results. A function whose name ends in _data supplies the rows for the test of the same name,
 * which fetches them by column name.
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
    void help_prints_the_whole_usage_data();
    void help_prints_the_whole_usage();
    void output_dir_must_be_a_directory_data();
    void output_dir_must_be_a_directory();
    void ocr_option_reads_scans();
    void title_mode_data();
    void title_mode();

private:
    // CORVANEL_BINARY_DIR has to expand to a string literal, because it is joined to the program's
    // name at compile time.
    const QString m_program = QStringLiteral(CORVANEL_BINARY_DIR "/corvanel-batch");
};

// One document has a title line and the other holds nothing but a line end, so a single run gives
// both a success and a skip: total 2 = 1 success + 0 fail + 1 skip.
void TestBatchCli::writes_one_record_per_file_then_the_summary()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString first = write_test_file(dir.filePath(QStringLiteral("a.txt")), "季度报告\n");
    const QString second = write_test_file(dir.filePath(QStringLiteral("b.txt")), "\n");
    const QString records = dir.filePath(QStringLiteral("records.jsonl"));

    QProcess process;
    process.start(m_program, {QStringLiteral("--jsonl"), records, out, first, second});
    // False after 30 seconds or when the program could not be started, so the checks below only
    // see a process that has ended.
    QVERIFY(process.waitForFinished(30000));
    // The exit code means nothing after a crash, so the kind of exit is checked first.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    QFile file(records);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Without trimming, the final line end would add an empty fourth piece. The three lines are
    // two records and the summary.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);

    // QJsonObject::keys() returns the keys sorted, so this list has to stay in alphabetical order.
    // Comparing whole lists also rejects extra keys, such as the "source" that smart title mode
    // adds.
    const QStringList keys {QStringLiteral("first_line"),
                            QStringLiteral("index"),
                            QStringLiteral("new_name"),
                            QStringLiteral("original_name"),
                            QStringLiteral("reason"),
                            QStringLiteral("status"),
                            QStringLiteral("success")};
    const QJsonObject done = QJsonDocument::fromJson(lines.at(0)).object();
    QCOMPARE(done.keys(), keys);
    // toInt() on a string quietly gives 0, so the type is checked separately: the index must be a
    // JSON number. Counting starts at 1.
    QVERIFY(done.value(QStringLiteral("index")).isDouble());
    QCOMPARE(done.value(QStringLiteral("index")).toInt(), 1);
    QCOMPARE(done.value(QStringLiteral("success")), QJsonValue(true));
    QCOMPARE(done.value(QStringLiteral("new_name")).toString(), QStringLiteral("季度报告.txt"));
    // The record alone could claim a copy that was never made, so the file is looked for as well.
    QVERIFY(QFile::exists(QDir(out).filePath(QStringLiteral("季度报告.txt"))));

    const QJsonObject skipped = QJsonDocument::fromJson(lines.at(1)).object();
    // A skipped document has success false, yet the summary below counts it under "skip" and
    // leaves "fail" at 0.
    QCOMPARE(skipped.value(QStringLiteral("status")).toString(), QStringLiteral("跳过"));
    QCOMPARE(skipped.value(QStringLiteral("success")), QJsonValue(false));

    const QJsonObject summary = QJsonDocument::fromJson(lines.at(2)).object();
    // The whole object is compared, so a missing, renamed or additional counter fails too.
    QCOMPARE(summary,
             QJsonObject({{QStringLiteral("total"), 2},
                          {QStringLiteral("success"), 1},
                          {QStringLiteral("fail"), 0},
                          {QStringLiteral("skip"), 1}}));
}

// Each row pairs an argument list with the exact problem text expected. The test creates neither
// r.jsonl nor out, since these arguments must be refused as they stand.
void TestBatchCli::wrong_arguments_print_usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem"); // named on the first line of standard error
    const QString r = QStringLiteral("r.jsonl");
    const QString out = QStringLiteral("out");
    QTest::newRow("none") << QStringList() << QStringLiteral("缺少 --jsonl RECORDS OUTPUT_DIR");
    QTest::newRow("no output directory") << QStringList {QStringLiteral("--jsonl"), r}
                                         << QStringLiteral("缺少输出目录 OUTPUT_DIR");
    QTest::newRow("unknown option") << QStringList {QStringLiteral("--csv"), r, out}
                                    << QStringLiteral("未知选项: --csv");
    QTest::newRow("--ocr alone") << QStringList {QStringLiteral("--ocr")}
                                 << QStringLiteral("缺少 --jsonl RECORDS OUTPUT_DIR");
    // The message has to repeat the rejected value, here "largest", as well as list the accepted
    // ones.
    QTest::newRow("unknown title mode")
        << QStringList {QStringLiteral("--title"), QStringLiteral("largest"), QStringLiteral("--jsonl"), r, out}
        << QStringLiteral("--title 只能是 first-line 或 smart，不能是“largest”");
    // The option is the last argument, so there is nothing after it to take as its value.
    QTest::newRow("option without its value")
        << QStringList {QStringLiteral("--pattern")} << QStringLiteral("选项 --pattern 后面缺少取值");
    // Position matters: documents belong after the records and the output directory, so a.txt is
    // refused although --jsonl does follow.
    QTest::newRow("a document before --jsonl")
        << QStringList {QStringLiteral("a.txt"), QStringLiteral("--jsonl"), r, out}
        << QStringLiteral("“a.txt”之前缺少 --jsonl RECORDS");
    // 0 lies just below the accepted range of 1 to 64.
    QTest::newRow("jobs out of range")
        << QStringList {QStringLiteral("--jobs"), QStringLiteral("0"), QStringLiteral("--jsonl"), r, out}
        << QStringLiteral("--jobs 应是 1 到 64 之间的整数，不能是“0”");
    QTest::newRow("undo with a run")
        << QStringList {QStringLiteral("--undo"), QStringLiteral("j"), QStringLiteral("--jsonl"), r, out}
        << QStringLiteral("--undo 不能与其他选项、记录或文档一起使用");
    QTest::newRow("dry run with a journal") << QStringList {QStringLiteral("--dry-run"),
                                                            QStringLiteral("--journal"),
                                                            QStringLiteral("j"),
                                                            QStringLiteral("--jsonl"),
                                                            r,
                                                            out}
                                            << QStringLiteral("--dry-run 不改动任何文件，不能与 --journal 一起使用");
}

// With --ocr a scanned PDF is named after its recognised title, and its record says so.
void TestBatchCli::ocr_option_reads_scans()
{
    // Asked in the test's own process before anything is set up, so a build without OCR skips the
    // test instead of failing it.
    if (ocr::OcrSession::unavailable_reason())
        QSKIP("no OCR module in this build");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString scan = dir.filePath(QStringLiteral("scan.pdf"));
    // The program is given a copy, so the shared test data stays out of the run.
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/pdf/scan-chinese.pdf"), scan));
    const QString records = dir.filePath(QStringLiteral("records.jsonl"));

    QProcess process;
    process.start(m_program, {QStringLiteral("--ocr"), QStringLiteral("--jsonl"), records, out, scan});
    // Recognition is given 60 seconds, twice the limit of the other runs here.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // A Windows console's lines end in CR LF.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).remove(QLatin1Char('\r')),
             QStringLiteral("使用OCR识别: 房屋租赁合同\n"));
    QFile file(records);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the first line is read: it is the record of the one document, and the summary comes
    // after it.
    const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
    QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("成功"));
    QCOMPARE(record.value(QStringLiteral("new_name")).toString(), QStringLiteral("房屋租赁合同.pdf"));
    // Compared with the constant instead of a repeated text, so the wording is kept in one place.
    QCOMPARE(record.value(QStringLiteral("reason")).toString(), OCR_REASON);
}

// The expected usage is taken from a --help run, so the test follows changes to the help text.
// Each refusal must exit with 2 and print the problem and that same usage on standard error.
void TestBatchCli::wrong_arguments_print_usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    QProcess help;
    help.start(m_program, {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(30000));
    const QByteArray usage = help.readAllStandardOutput();
    // Guards the comparison below: if --help printed nothing, an error message without any usage
    // would pass.
    QVERIFY(usage.startsWith("usage: corvanel-batch --jsonl RECORDS OUTPUT_DIR"));

    QProcess process;
    process.start(m_program, arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    // Standard output stays empty, so a script reading it never mistakes the usage for results.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    // The problem, a blank line, then the whole usage.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("corvanel-batch: %1\n\n").arg(problem) + QString::fromUtf8(usage));
}

// In the last row --help stands among the arguments of a complete run, and has to win over it.
void TestBatchCli::help_prints_the_whole_usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList {QStringLiteral("--help")};
    QTest::newRow("-h") << QStringList {QStringLiteral("-h")};
    QTest::newRow("--help among other options") << QStringList {QStringLiteral("--move"),
                                                                QStringLiteral("--help"),
                                                                QStringLiteral("--jsonl"),
                                                                QStringLiteral("r"),
                                                                QStringLiteral("out")};
}

void TestBatchCli::help_prints_the_whole_usage()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QProcess process;
    // The row that also names a run uses the relative paths "r" and "out". With the empty
    // temporary directory as working directory, anything written under them would show in the
    // listing at the end.
    process.setWorkingDirectory(dir.path());
    process.start(m_program, arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    const QString usage = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(usage.startsWith(QStringLiteral("usage: corvanel-batch --jsonl RECORDS OUTPUT_DIR [FILE...]\n")),
             qPrintable(usage));
    // Checks that each option is mentioned, not the order. The option is also the failure message,
    // so a missing one is named.
    for (const char* option : {"--ocr",
                               "--title first-line|smart",
                               "--pattern PATTERN",
                               "--full-width",
                               "--move",
                               "--jobs N",
                               "--journal JOURNAL",
                               "--dry-run",
                               "--undo JOURNAL",
                               "--jsonl RECORDS",
                               "--help"}) {
        QVERIFY2(usage.contains(QLatin1String(option)), option);
    }
    // Nothing was run: no records, no journal.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Two situations in two modes make four rows, such as "missing" and "dry run, missing". The %1
// stays in the problem text because the temporary path is known only once the test runs.
void TestBatchCli::output_dir_must_be_a_directory_data()
{
    QTest::addColumn<bool>("dry_run");
    QTest::addColumn<QString>("output"); // what stands where the output directory is named
    QTest::addColumn<QString>("problem");
    for (const bool dry_run : {false, true}) {
        const char* mode = dry_run ? "dry run, " : "";
        QTest::addRow("%smissing", mode) << dry_run << QStringLiteral("missing")
                                         << QStringLiteral("输出目录不存在: '%1'");
        // The output directory was forgotten: the first document stands in its place.
        QTest::addRow("%sforgotten", mode)
            << dry_run << QStringLiteral("forgotten")
            << QStringLiteral("输出目录不是文件夹: '%1'（OUTPUT_DIR 应写在 RECORDS 之后、文档之前）");
    }
}

// A dry run must refuse a bad output directory just as a real run does, and in both modes the
// documents stay as they were.
void TestBatchCli::output_dir_must_be_a_directory()
{
    QFETCH(bool, dry_run);
    QFETCH(QString, output);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString first = write_test_file(dir.filePath(QStringLiteral("a.txt")), "季度报告\n");
    const QString second = write_test_file(dir.filePath(QStringLiteral("b.txt")), "会议纪要\n");
    const QString records = dir.filePath(QStringLiteral("records.jsonl"));
    QStringList arguments;
    if (dry_run)
        arguments << QStringLiteral("--dry-run");
    arguments << QStringLiteral("--jsonl") << records;
    QString named;
    // The directory is named but never created, so the message must give its path.
    if (output == QLatin1String("missing")) {
        named = dir.filePath(QStringLiteral("out"));
        arguments << named << first << second;
    } else {
        // The arguments after the records are a.txt and b.txt. With the directory left out, a.txt
        // falls in its place and b.txt is the only document, so the message must name a.txt.
        named = first;
        arguments << first << second;
    }

    QProcess process;
    process.start(m_program, arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    // The exit code is 2 as for wrong arguments, but the message is a single line without the
    // usage.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("corvanel-batch: ") + problem.arg(named) + QLatin1Char('\n'));
    // The refusal has to come before the records file is created.
    QVERIFY(!QFileInfo::exists(records));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    // In the forgotten case this document was named as the output, so its bytes are checked as
    // well as its presence.
    QFile document(first);
    QVERIFY(document.open(QIODevice::ReadOnly));
    QCOMPARE(document.readAll(), QByteArray("季度报告\n"));
}

// The first two rows expect the same name, which pins first-line as the default. Only the smart
// row expects the additional record keys.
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
    // The pattern gives "秘密★启用前:a", with the original name taken without its extension. The colon,
    // which Windows does not allow in names, becomes the full-width "：", and ".txt" is added at
    // the end.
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
    const QString document = write_test_file(dir.filePath(QStringLiteral("a.txt")),
                                             "秘密★启用前\n\n2026年4月7日\n关于开展夏季爱国卫生运动的通知\n正文");
    // The dry run has to come first: after a real run the copy would already be in the output
    // directory, and the check that a dry run leaves none there would fail.
    for (const bool dry_run : {true, false}) {
        const QString records = dir.filePath(QStringLiteral("records.jsonl"));
        QStringList arguments = mode;
        // Options go before --jsonl. After it come the records, the output directory and the
        // documents, in that order.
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
        // The key must be absent outside smart mode, not merely empty.
        QCOMPARE(record.contains(QStringLiteral("source")), with_source);
        if (with_source) {
            // Smart mode passes over the first line as the name but still offers it, as the first
            // alternative.
            const QJsonArray alternatives = record.value(QStringLiteral("alternatives")).toArray();
            QVERIFY(!alternatives.isEmpty());
            QCOMPARE(alternatives.first().toObject().value(QStringLiteral("title")).toString(),
                     QStringLiteral("秘密★启用前"));
        }
        // Both modes report the same name, but only the real run creates the file.
        QCOMPARE(QFileInfo::exists(QDir(out).filePath(new_name)), !dry_run);
    }
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestBatchCli)
#include "test_batch_cli.moc"
