// corvanel-batch's --dry-run, --move, --journal and --undo, as scripts use them.
#include "tests/support/test_files.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString PROGRAM = QStringLiteral(CORVANEL_BINARY_DIR "/corvanel-batch");

struct Finished
{
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

Finished run_batch(const QStringList& arguments)
{
    QProcess process;
    process.start(PROGRAM, arguments);
    Finished finished;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return finished;
    finished.exit_code = process.exitCode();
    finished.out = process.readAllStandardOutput();
#ifdef Q_OS_WIN
    finished.out.replace("\r\n", "\n"); // text lines of a Windows console program
#endif
    finished.err = process.readAllStandardError();
    return finished;
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file under `root` with its bytes and modification time: what "touching nothing" keeps.
QStringList tree(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        lines << path + QLatin1Char(' ')
                + QString::number(QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch())
                + QLatin1Char(' ') + QString::fromUtf8(read_file(path).toHex());
    }
    lines.sort();
    return lines;
}

} // namespace

class TestBatchPreviewUndoCli : public QObject
{
    Q_OBJECT

private slots:
    void dry_run_predicts_the_run_data();
    void dry_run_predicts_the_run();
    void journal_and_undo();
    void undo_reports_what_it_left_alone();
    void wrong_combinations_data();
    void wrong_combinations();
};

void TestBatchPreviewUndoCli::dry_run_predicts_the_run_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

void TestBatchPreviewUndoCli::dry_run_predicts_the_run()
{
    QFETCH(bool, move);
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QStringList files = {
        write_test_file(root.filePath(QStringLiteral("src/a.txt")), "标题\n甲"), // copied or moved
        write_test_file(root.filePath(QStringLiteral("src/b.txt")), "标题\n乙"), // collides with a
        write_test_file(root.filePath(QStringLiteral("src/c.txt")), "已有\n"), // collides with out/已有.txt
        write_test_file(root.filePath(QStringLiteral("src/d.txt")), "\n"), // no line
        write_test_file(root.filePath(QStringLiteral("out/e.txt")), "乙方\n"), // renamed in place
        write_test_file(root.filePath(QStringLiteral("out/f.txt")), "e\n"), // takes the name e.txt gave up
        write_test_file(root.filePath(QStringLiteral("src/h.docx")), "not a zip"), // the reader complains
    };
    write_test_file(root.filePath(QStringLiteral("out/已有.txt")), "x");
    const QString predicted = root.filePath(QStringLiteral("predicted.jsonl"));
    const QString done = root.filePath(QStringLiteral("done.jsonl"));
    QStringList mode;
    if (move)
        mode << QStringLiteral("--move");

    const QStringList before = tree(root.filePath(QStringLiteral("src"))) + tree(out);
    const Finished dry = run_batch(QStringList {QStringLiteral("--dry-run")} + mode
                                   + QStringList {QStringLiteral("--jsonl"), predicted, out} + files);
    QCOMPARE(dry.exit_code, 0);
    QCOMPARE(dry.out, QByteArray()); // the readers' complaints are the run's to print
    QCOMPARE(tree(root.filePath(QStringLiteral("src"))) + tree(out), before);

    const Finished real = run_batch(mode + QStringList {QStringLiteral("--jsonl"), done, out} + files);
    QCOMPARE(real.exit_code, 0);
    const QList<QByteArray> predicted_lines = read_file(predicted).split('\n');
    QCOMPARE(predicted_lines, read_file(done).split('\n'));
    QCOMPARE(predicted_lines.size(), files.size() + 2); // the summary and the final line end
    QVERIFY(predicted_lines.at(1).contains("标题_1.txt"));
    QVERIFY(predicted_lines.at(5).contains("\"new_name\":\"e.txt\""));
    QCOMPARE(QFile::exists(files.at(0)), !move);
}

void TestBatchPreviewUndoCli::journal_and_undo()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QStringList files = {write_test_file(root.filePath(QStringLiteral("src/a.txt")), "甲\n"),
                               write_test_file(root.filePath(QStringLiteral("out/b.txt")), "乙\n")};
    const QString journal = root.filePath(QStringLiteral("run.journal"));
    const QStringList before = tree(root.filePath(QStringLiteral("src"))) + tree(out);

    const Finished run = run_batch(
        QStringList {QStringLiteral("--move"), QStringLiteral("--journal"), journal, QStringLiteral("--jsonl")}
        + QStringList {root.filePath(QStringLiteral("r.jsonl")), out} + files);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("乙.txt"), QStringLiteral("甲.txt")}));
    QCOMPARE(read_file(journal).count('\n'), 2);

    const Finished undone = run_batch({QStringLiteral("--undo"), journal});
    QCOMPARE(undone.exit_code, 0);
    QCOMPARE(undone.out, QStringLiteral("已撤销 2 项，未撤销 0 项\n").toUtf8());
    QCOMPARE(tree(root.filePath(QStringLiteral("src"))) + tree(out), before);
}

void TestBatchPreviewUndoCli::undo_reports_what_it_left_alone()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QStringList files = {write_test_file(root.filePath(QStringLiteral("a.txt")), "甲\n"),
                               write_test_file(root.filePath(QStringLiteral("b.txt")), "乙\n")};
    const QString journal = root.filePath(QStringLiteral("run.journal"));
    QCOMPARE(run_batch(QStringList {QStringLiteral("--journal"), journal, QStringLiteral("--jsonl")}
                       + QStringList {root.filePath(QStringLiteral("r.jsonl")), out} + files)
                 .exit_code,
             0);
    const QString edited = QDir(out).filePath(QStringLiteral("乙.txt"));
    write_test_file(edited, "乙\n改过");

    const Finished undone = run_batch({QStringLiteral("--undo"), journal});
    QCOMPARE(undone.exit_code, 3);
    QCOMPARE(QString::fromUtf8(undone.out),
             QStringLiteral("未撤销: %1: 文件在处理后已被修改\n已撤销 1 项，未撤销 1 项\n").arg(edited));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList {QStringLiteral("乙.txt")});
    QCOMPARE(read_file(files.at(0)), QByteArray("甲\n"));
}

void TestBatchPreviewUndoCli::wrong_combinations_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit_code");
    const QString records = QStringLiteral("r.jsonl");
    QTest::newRow("dry run with a journal") << QStringList {QStringLiteral("--dry-run"),
                                                            QStringLiteral("--journal"),
                                                            QStringLiteral("j"),
                                                            QStringLiteral("--jsonl"),
                                                            records,
                                                            QStringLiteral("out")}
                                            << 2;
    QTest::newRow("undo with a run") << QStringList {QStringLiteral("--undo"),
                                                     QStringLiteral("j"),
                                                     QStringLiteral("--jsonl"),
                                                     records,
                                                     QStringLiteral("out")}
                                     << 2;
    QTest::newRow("undo of no journal") << QStringList {QStringLiteral("--undo"), QStringLiteral("/nonexistent/j")}
                                        << 1;
}

void TestBatchPreviewUndoCli::wrong_combinations()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    const Finished finished = run_batch(arguments);
    QCOMPARE(finished.exit_code, exit_code);
    QVERIFY(!finished.err.isEmpty());
}

QTEST_GUILESS_MAIN(TestBatchPreviewUndoCli)
#include "test_batch_preview_undo_cli.moc"
