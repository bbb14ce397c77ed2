/*
 * Checks that FIFOs, sockets, devices, broken links, a file-size limit and a name with an invalid
 * byte end in a failure record with a reason, while the program itself exits normally. The tests
 * make real file system entries with system calls and start the program directly, or through
 * /bin/sh where a limit or a raw byte has to reach it. They then compare the records with what the
 * output folder holds. The journal test also loads the journal in this process and runs an undo
 * from it.
 */
#include "tests/support/test_files.h"
#include "worker/undo_journal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Parses one JSON object a line. A file that cannot be opened gives an empty list, an empty file
// gives one empty object, and a line that is not a JSON object becomes an empty one, so callers
// check the count before they index.
QList<QJsonObject> read_records(const QString& path)
{
    QList<QJsonObject> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray& line : file.readAll().trimmed().split('\n'))
        records << QJsonDocument::fromJson(line).object();
    return records;
}

// A listening Unix socket at `path`; closed when the test ends, the entry stays.
bool make_socket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed, so the path copied in below is followed by a terminating zero.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The comparison is >= and not > to keep one byte of sun_path for that zero.
    if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // bind() alone creates the entry on disk, and closing the descriptor does not remove it.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// corvanel-batch against what only POSIX systems have: FIFOs, sockets, device files and symbolic
// links, resource limits, and file names that are bytes rather than text.
class TestBatchCliPosix : public QObject
{
    Q_OBJECT

private slots:
    void special_files_fail_and_the_batch_goes_on_data();
    void special_files_fail_and_the_batch_goes_on();
    void file_size_limit_fails_the_copy_with_the_system_text();
    void journal_that_cannot_be_written_stops_the_run();
    void name_not_valid_in_the_file_name_encoding_fails();

private:
    const QString m_program = QStringLiteral(CORVANEL_BINARY_DIR "/corvanel-batch");
};

void TestBatchCliPosix::special_files_fail_and_the_batch_goes_on_data()
{
    QTest::addColumn<QString>("name");
    // Either "fifo", "socket", "directory", or "link:" with the link's target after it. Empty
    // means the entry already exists, as /dev/zero does.
    QTest::addColumn<QString>("make"); // how the entry is made
    QTest::addColumn<QString>("kind"); // the words the reason must hold

    // One FIFO under four extensions: the refusal must not depend on the document type that the
    // name suggests.
    QTest::newRow("fifo .txt") << QStringLiteral("pipe.txt") << QStringLiteral("fifo") << QStringLiteral("命名管道");
    QTest::newRow("fifo .pdf") << QStringLiteral("pipe.pdf") << QStringLiteral("fifo") << QStringLiteral("命名管道");
    QTest::newRow("fifo .docx") << QStringLiteral("pipe.docx") << QStringLiteral("fifo") << QStringLiteral("命名管道");
    QTest::newRow("fifo .doc") << QStringLiteral("pipe.doc") << QStringLiteral("fifo") << QStringLiteral("命名管道");
    QTest::newRow("character device") << QStringLiteral("/dev/zero") << QString() << QStringLiteral("字符设备");
    QTest::newRow("socket") << QStringLiteral("sock.txt") << QStringLiteral("socket") << QStringLiteral("套接字");
    QTest::newRow("directory") << QStringLiteral("folder.txt") << QStringLiteral("directory") << QStringLiteral("目录");
    // The target is relative, so it is looked up beside the link in the temporary folder, where
    // nothing has that name.
    QTest::newRow("dangling link") << QStringLiteral("gone.txt") << QStringLiteral("link:missing")
                                   << QStringLiteral("指向不存在目标的符号链接");
    // For a link the reason has to name the kind of its target, here a character device, and not
    // the link itself.
    QTest::newRow("link to /dev/zero") << QStringLiteral("z.pdf") << QStringLiteral("link:/dev/zero")
                                       << QStringLiteral("字符设备");
    QTest::newRow("link to /dev/urandom")
        << QStringLiteral("r.txt") << QStringLiteral("link:/dev/urandom") << QStringLiteral("字符设备");
    QTest::newRow("link to /dev/zero .doc")
        << QStringLiteral("z.doc") << QStringLiteral("link:/dev/zero") << QStringLiteral("字符设备");
}

// Each used to hang the driver, loop for ever or fill memory or the disk.
void TestBatchCliPosix::special_files_fail_and_the_batch_goes_on()
{
    QFETCH(QString, name);
    QFETCH(QString, make);
    QFETCH(QString, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString out = dir.filePath(QStringLiteral("out"));
    // Absolute names are system devices and are used as they are; the others go into the test's
    // folder.
    const QString special = name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name);
    const QByteArray encoded = QFile::encodeName(special);
    if (make == QLatin1String("fifo"))
        QVERIFY(::mkfifo(encoded.constData(), 0600) == 0);
    else if (make == QLatin1String("socket"))
        QVERIFY(make_socket(special));
    else if (make == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(special));
    else if (make.startsWith(QLatin1String("link:")))
        QVERIFY(::symlink(QFile::encodeName(make.mid(5)).constData(), encoded.constData()) == 0);
    // Passed after the special entry, so its success shows that the batch went on.
    const QString good = write_test_file(dir.filePath(QStringLiteral("good.txt")), "好文件\n");
    const QString records = dir.filePath(QStringLiteral("records.jsonl"));

    QProcess process;
    process.start(m_program, {QStringLiteral("--jsonl"), records, out, special, good});
    // Kept in a variable because QVERIFY returns from the test at once, and a hanging program has
    // to be killed before that.
    const bool finished = process.waitForFinished(20000);
    if (!finished) {
        process.kill();
        // Lets the killed process end before the temporary folder is removed.
        process.waitForFinished();
    }
    QVERIFY2(finished, "the driver did not finish");
    QCOMPARE(process.exitCode(), 0);

    const QList<QJsonObject> lines = read_records(records);
    // The special entry, the good document and the summary.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("失败"));
    const QString reason = lines.at(0).value(QStringLiteral("reason")).toString();
    QVERIFY2(reason.startsWith(QStringLiteral("不是普通文件: ")) && reason.contains(kind) && reason.contains(special),
             qPrintable(reason));
    QCOMPARE(lines.at(1).value(QStringLiteral("new_name")).toString(), QStringLiteral("好文件.txt"));
    // System makes the listing include FIFOs, sockets, devices and broken links, and Hidden any
    // dot file, so a copied special entry or a leftover would show up here.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("好文件.txt")});
}

// Past the limit the kernel sends SIGXFSZ, which used to kill the driver without a record.
void TestBatchCliPosix::file_size_limit_fails_the_copy_with_the_system_text()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString out = dir.filePath(QStringLiteral("out"));
    // Larger than the limit and than one copy buffer, so a write comes up short first.
    const QString big
        = write_test_file(dir.filePath(QStringLiteral("big.txt")), "大文件\n" + QByteArray(600 * 1024, 'x'));
    const QString small = write_test_file(dir.filePath(QStringLiteral("small.txt")), "小文件\n");
    const QString records = dir.filePath(QStringLiteral("records.jsonl"));

    // The shell sets the limit for itself, and exec then replaces it with the program, which
    // inherits the limit and whose exit status is the one seen here. $0 is the program and "$@"
    // the rest, so paths with spaces stay whole.
    QProcess process;
    // ulimit -f counts blocks of 512 bytes: a limit of 200 KiB.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("ulimit -f 400 && exec \"$0\" \"$@\""),
                   m_program,
                   QStringLiteral("--jsonl"),
                   records,
                   out,
                   big,
                   small});
    QVERIFY(process.waitForFinished(30000));
    // Death by SIGXFSZ would show up here as CrashExit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    const QList<QJsonObject> lines = read_records(records);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("失败"));
    const QString reason = lines.at(0).value(QStringLiteral("reason")).toString();
    // Asked of the system at run time, because the wording differs between C libraries. Only the
    // start is compared, so details may follow it.
    QVERIFY2(reason.startsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(reason));
    QCOMPARE(lines.at(1).value(QStringLiteral("success")), QJsonValue(true));
    // The part of the big document written before the limit struck must be gone as well.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("小文件.txt")});
}

// The journal's device full (here: a file-size limit): the document whose change could not be
// announced fails with the reason, nothing more is changed, and the journal holds every change
// that was made, so undo restores all of them.
void TestBatchCliPosix::journal_that_cannot_be_written_stops_the_run()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    QStringList files;
    // Forty different titles, so no two documents compete for a name.
    for (int i = 0; i < 40; ++i)
        files << write_test_file(root.filePath(QStringLiteral("src/d%1.txt").arg(i)),
                                 QStringLiteral("标题%1\n正文").arg(i).toUtf8());
    const QString journal = dir.filePath(QStringLiteral("run.journal"));
    const QString records = dir.filePath(QStringLiteral("records.jsonl"));

    // The limit holds for each file separately. The documents are a few bytes each and stay far
    // below it, while the journal grows with every step.
    QProcess process;
    // ulimit -f counts blocks of 512 bytes: the journal's header and a few steps fit in 2 KiB.
    process.start(QStringLiteral("/bin/sh"),
                  QStringList {QStringLiteral("-c"),
                               QStringLiteral("ulimit -f 4 && exec \"$0\" \"$@\""),
                               m_program,
                               QStringLiteral("--move"),
                               QStringLiteral("--journal"),
                               journal,
                               QStringLiteral("--jsonl"),
                               records,
                               out}
                      + files);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Unlike a single document that fails, which leaves the code at 0, a journal that cannot be
    // written makes the whole run fail.
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(process.readAllStandardError().contains("无法写入撤销日志"), "no word of the journal");

    QList<QJsonObject> lines = read_records(records);
    // At least the failure and the summary, and fewer lines than the 40 documents, which proves
    // that the run stopped early.
    QVERIFY(lines.size() >= 2 && lines.size() < files.size());
    // The summary has to be taken off first; only then is the last line the document that failed.
    const QJsonObject summary = lines.takeLast();
    const QJsonObject stopped = lines.last();
    QCOMPARE(stopped.value(QStringLiteral("status")).toString(), QStringLiteral("失败"));
    QVERIFY(stopped.value(QStringLiteral("reason")).toString().contains(QStringLiteral("无法写入撤销日志")));
    int moved = 0;
    for (const QJsonObject& line : lines)
        moved += line.value(QStringLiteral("success")).toBool() ? 1 : 0;
    // Every record but the last is a success, so nothing failed before the journal did.
    QCOMPARE(moved, lines.size() - 1);
    QCOMPARE(summary.value(QStringLiteral("success")).toInt(), moved);
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), moved);

    QFile written(journal);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const auto loaded = load_journal(written.readAll());
    // Checked first, because std::get throws when the variant holds the other alternative.
    QVERIFY(std::holds_alternative<LoadedJournal>(loaded));
    // The step that could not be written in full must not be counted as one.
    QCOMPARE(std::get<LoadedJournal>(loaded).steps.size(), moved);
    QProcess undo;
    // Started directly, without the shell, so the limit does not apply to the undo.
    undo.start(m_program, {QStringLiteral("--undo"), journal});
    QVERIFY(undo.waitForFinished(30000));
    QCOMPARE(undo.exitCode(), 0);
    QVERIFY(QDir(out).isEmpty());
    // Covers the documents that were moved and put back as well as those the run never reached.
    for (const QString& file : files)
        QVERIFY2(QFile::exists(file), qPrintable(file));
}

// Qt's listings leave such a name out; a command line hands it over with U+FFFD in place of the
// invalid byte, which names nothing on disk.
void TestBatchCliPosix::name_not_valid_in_the_file_name_encoding_fails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString out = dir.filePath(QStringLiteral("out"));
    // The byte 0xFF occurs nowhere in valid UTF-8. The name is built as bytes and opened with a
    // system call, since a QString cannot carry it.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xff.txt";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    // Two characters of three UTF-8 bytes each and a line feed make 7 bytes.
    QVERIFY(::write(fd, "标题\n", 7) == 7);
    ::close(fd);
    const QString records = dir.filePath(QStringLiteral("records.jsonl"));

    // QProcess takes its arguments as QStrings, so the shell's printf has to produce the byte:
    // octal 377 is 0xFF. $1 is the records file, $2 the output folder and $3 the folder of the
    // document.
    QProcess process;
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("exec \"$0\" --jsonl \"$1\" \"$2\" \"$3/$(printf 'bad\\377.txt')\""),
                   m_program,
                   records,
                   out,
                   dir.path()});
    QVERIFY(process.waitForFinished(30000));
    ::unlink(raw.constData()); // QTemporaryDir cannot list it either
    // By now the entry is gone, so the temporary folder can be removed even if a check below
    // fails.
    QCOMPARE(process.exitCode(), 0);

    const QList<QJsonObject> lines = read_records(records);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("失败"));
    const QString reason = lines.at(0).value(QStringLiteral("reason")).toString();
    // Only "bad" is looked for, since the byte after it does not survive the conversion to text.
    QVERIFY2(reason.contains(QStringLiteral("无法用系统文件名编码表示")) && reason.contains(QStringLiteral("bad")),
             qPrintable(reason));
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestBatchCliPosix)
#include "test_batch_cli_posix.moc"
