#include "base/regular_file.h"
#include "tests/support/test_files.h"
#include "tests/support/worker_records.h"
#include "worker/batch_preview.h"
#include "worker/rename_plan.h"
#include "worker/rename_thread.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// A document whose contents a sync program has left in the cloud is neither read by the preview
// nor by the run (reading would download it), unless the person allows it. The attributes that
// say so only a sync program can set; the test seam stands in for them.
class TestOnlineOnly : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { regular_file::testing::treat_as_online_only({}); }
    void skipped_unread_data();
    void skipped_unread();
    void not_asked_of_the_parser();
};

void TestOnlineOnly::skipped_unread_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("preview");
    QTest::newRow("run") << false << false;
    QTest::newRow("preview") << false << true;
    QTest::newRow("run, allowed") << true << false;
    QTest::newRow("preview, allowed") << true << true;
}

void TestOnlineOnly::skipped_unread()
{
    QFETCH(bool, allowed);
    QFETCH(bool, preview);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString cloud = write_test_file(dir.filePath(QStringLiteral("云端.txt")), "云端标题");
    const QString local = write_test_file(dir.filePath(QStringLiteral("本机.txt")), "本机标题");
    const QString out = dir.filePath(QStringLiteral("out"));
    regular_file::testing::treat_as_online_only({cloud});

    QList<RenameResult> records;
    if (preview) {
        BatchPreview batch({cloud, local}, out, TransferMode::Copy);
        batch.set_read_online_only(allowed);
        while (!batch.at_end())
            records << batch.next().step.record;
    } else {
        RenameThread worker({cloud, local}, out);
        worker.set_read_online_only(allowed);
        records = records_of_run(worker);
    }

    QCOMPARE(records.size(), 2);
    QVERIFY2(records.at(1).success, qPrintable(records.at(1).reason));
    if (allowed) {
        QVERIFY2(records.at(0).success, qPrintable(records.at(0).reason));
        QCOMPARE(records.at(0).new_name, QStringLiteral("云端标题.txt"));
    } else {
        QCOMPARE(records.at(0).status, rename_status::SKIPPED);
        QCOMPARE(records.at(0).reason, QStringLiteral("首行为空或无法读取"));
        QCOMPARE(records.at(0).detail, QStringLiteral("云端文件，尚未下载到本机"));
        QCOMPARE(records.at(0).new_name, QStringLiteral("云端.txt"));
    }
    QStringList expected {QStringLiteral("本机标题.txt")};
    if (allowed)
        expected.prepend(QStringLiteral("云端标题.txt"));
    if (preview)
        expected.clear();
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), expected);
}

// Read ahead by the parser processes, a placeholder would be downloaded before its turn came.
void TestOnlineOnly::not_asked_of_the_parser()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString document = write_test_file(dir.filePath(QStringLiteral("a.docx")), "PK");
    LineSource lines;
    QVERIFY(parser_request(document, lines).has_value());
    regular_file::testing::treat_as_online_only({document});
    QVERIFY(!parser_request(document, lines).has_value());
    lines.read_online_only = true;
    QVERIFY(parser_request(document, lines).has_value());
}

QTEST_GUILESS_MAIN(TestOnlineOnly)
#include "test_online_only.moc"
