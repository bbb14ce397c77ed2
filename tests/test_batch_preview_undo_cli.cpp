// corvanel-batch's --dry-run, --move, --journal and --undo, as scripts use them.
#include "tests/support/test_files.h"
#include "worker/file_fingerprint.h"
#include "worker/undo_journal.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Used by run_batch and also by the tests that start processes themselves, either to overlap two
// runs or to kill one.
const QString PROGRAM = QStringLiteral(CORVANEL_BINARY_DIR "/corvanel-batch");

// The outcome of one run. The exit code starts at -1, which no test here expects, so a run that
// did not end normally fails any comparison with 0, 1, 2 or 3.
struct Finished
{
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end and collects what it printed. A failed start, a crash or 30 seconds
// without an end returns the untouched Finished, with exit code -1 and no output, so callers need
// to check the exit code before they trust empty output.
Finished run_batch(const QStringList& arguments, const QString& working_dir = QString())
{
    QProcess process;
    // An empty directory leaves the child in the test's own working directory.
    if (!working_dir.isEmpty())
        process.setWorkingDirectory(working_dir);
    process.start(PROGRAM, arguments);
    Finished finished;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return finished;
    finished.exit_code = process.exitCode();
    finished.out = process.readAllStandardOutput();
#ifdef Q_OS_WIN
    // The tests compare standard output with texts that use a bare line feed. Standard error is
    // left as it came, since here it is only checked for being non-empty.
    finished.out.replace("\r\n", "\n"); // text lines of a Windows console program
#endif
    finished.err = process.readAllStandardError();
    return finished;
}

// Lets a braced list of options be joined to a list of documents within one expression; a braced
// list by itself has no operator+.
QStringList with_files(QStringList arguments, const QStringList& files)
{
    return arguments + files;
}

// The marker keeps a file that cannot be opened apart from an empty one, and shows up in the
// output of a failed comparison.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file under `root` with its bytes and modification time: what "touching nothing" keeps.
QStringList tree(const QString& root)
{
    // Holds one line per file, so two snapshots compare as plain string lists. The time in
    // milliseconds reveals a file rewritten with the same bytes. Folders have no line of their
    // own, so an empty one that appears or vanishes goes unnoticed.
    QStringList lines;
    // Hidden files are included so that temporary files left behind by a run show up as a
    // difference.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Hex keeps line ends and bytes that are not valid UTF-8 distinct, and the entry on one
        // line.
        lines << path + QLatin1Char(' ')
                + QString::number(QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch())
                + QLatin1Char(' ') + QString::fromUtf8(read_file(path).toHex());
    }
    // QDirIterator promises no order, so two listings of the same folder could otherwise differ.
    lines.sort();
    return lines;
}

} // namespace

// The tests share no state. The usual pattern is to build folders in a temporary directory,
// snapshot them with tree(), run the program once or more through run_batch, and compare with the
// snapshot.
class TestBatchPreviewUndoCli : public QObject
{
    Q_OBJECT

private slots:
    void dry_run_predicts_the_run_data();
    void dry_run_predicts_the_run();
    void journal_and_undo();
    void undo_reports_what_it_left_alone();
    void undo_from_another_working_directory();
    void refuses_to_write_over_what_it_reads_data();
    void refuses_to_write_over_what_it_reads();
    void undo_touches_only_what_the_run_made_data();
    void undo_touches_only_what_the_run_made();
    void two_runs_into_one_folder_share_the_numbers();
    void journal_of_a_run_killed_at_its_start_undoes_nothing();
    void killed_run_is_undone_data();
    void killed_run_is_undone();
    void wrong_combinations_data();
    void wrong_combinations();
};

void TestBatchPreviewUndoCli::dry_run_predicts_the_run_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

// Runs the same arguments twice, first with --dry-run and then for real. Once "action" and
// "target" are taken out, each predicted record must equal the real one byte for byte, and the
// summaries must match as well.
void TestBatchPreviewUndoCli::dry_run_predicts_the_run()
{
    QFETCH(bool, move);
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    // The order is part of the test, because names are given out in argument order. a.txt gets
    // 标题.txt before b.txt asks for it, and e.txt has to give up its name before f.txt can take it.
    const QStringList files = {
        write_test_file(root.filePath(QStringLiteral("src/a.txt")), "标题\n甲"), // copied or moved
        write_test_file(root.filePath(QStringLiteral("src/b.txt")), "标题\n乙"), // collides with a
        write_test_file(root.filePath(QStringLiteral("src/c.txt")), "已有\n"), // collides with out/已有.txt
        write_test_file(root.filePath(QStringLiteral("src/d.txt")), "\n"), // no line
        write_test_file(root.filePath(QStringLiteral("out/e.txt")), "乙方\n"), // renamed in place
        write_test_file(root.filePath(QStringLiteral("out/f.txt")), "e\n"), // takes the name e.txt gave up
        write_test_file(root.filePath(QStringLiteral("src/h.docx")), "not a zip"), // the reader complains
    };
    // Occupies the name c.txt would get, so c.txt has to be given another one.
    write_test_file(root.filePath(QStringLiteral("out/已有.txt")), "x");
    const QString predicted = root.filePath(QStringLiteral("predicted.jsonl"));
    const QString done = root.filePath(QStringLiteral("done.jsonl"));
    QStringList mode;
    if (move)
        mode << QStringLiteral("--move");

    // Only src and out are compared, because the records files are written next to them in the
    // root folder.
    const QStringList before = tree(root.filePath(QStringLiteral("src"))) + tree(out);
    const Finished dry = run_batch(QStringList {QStringLiteral("--dry-run")} + mode
                                   + QStringList {QStringLiteral("--jsonl"), predicted, out} + files);
    QCOMPARE(dry.exit_code, 0);
    QCOMPARE(dry.out, QByteArray()); // the readers' complaints are the run's to print
    QCOMPARE(tree(root.filePath(QStringLiteral("src"))) + tree(out), before);

    const Finished real = run_batch(mode + QStringList {QStringLiteral("--jsonl"), done, out} + files);
    QCOMPARE(real.exit_code, 0);
    // Each prediction says what the run will do, and where to; the rest is the run's record.
    const QString moved_or_copied = move ? QStringLiteral("移动") : QStringLiteral("复制");
    // Matched to the documents by position. c.txt is still copied or moved, only under another
    // name; the skipped ones are d.txt, which has no title, and h.docx, which cannot be read.
    const QStringList actions = {moved_or_copied,
                                 moved_or_copied,
                                 moved_or_copied,
                                 QStringLiteral("跳过"),
                                 QStringLiteral("原地改名"),
                                 QStringLiteral("原地改名"),
                                 QStringLiteral("跳过")};
    // Not trimmed: 7 records, the summary and the empty piece after the last line end make 9,
    // which is files.size() + 2.
    QList<QByteArray> predicted_lines = read_file(predicted).split('\n');
    for (int at = 0; at < files.size(); ++at) {
        QJsonObject record = QJsonDocument::fromJson(predicted_lines.at(at)).object();
        // take() removes the key as it reads it, so what remains of the object is what the real
        // run should have written.
        QCOMPARE(record.take(QStringLiteral("action")).toString(), actions.at(at));
        const QString target = record.take(QStringLiteral("target")).toString();
        // A skipped document has no target. A missing key also reads as an empty string here.
        if (actions.at(at) == QStringLiteral("跳过"))
            QCOMPARE(target, QString());
        else
            QCOMPARE(target, QDir(out).filePath(record.value(QStringLiteral("new_name")).toString()));
        // Written back in compact form with sorted keys, so it can be compared as bytes with the
        // real run's line.
        predicted_lines[at] = QJsonDocument(record).toJson(QJsonDocument::Compact);
    }
    QCOMPARE(predicted_lines, read_file(done).split('\n'));
    QCOMPARE(predicted_lines.size(), files.size() + 2); // the summary and the final line end
    QVERIFY(predicted_lines.at(1).contains("标题_1.txt"));
    QVERIFY(predicted_lines.at(5).contains("\"new_name\":\"e.txt\""));
    QCOMPARE(QFile::exists(files.at(0)), !move);
}

// One run makes two kinds of change, a move from src to out and a rename within out, and the undo
// must reverse both.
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
    // Sorted by code point: 乙 is U+4E59 and 甲 is U+7532.
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("乙.txt"), QStringLiteral("甲.txt")}));
    // Both changes, each announced and then completed.
    const auto loaded = load_journal(read_file(journal));
    // The result is a variant, and std::get below would throw if it held the other alternative.
    QVERIFY(std::holds_alternative<LoadedJournal>(loaded));
    const LoadedJournal& written = std::get<LoadedJournal>(loaded);
    QCOMPARE(written.steps.size(), 2);
    QVERIFY(written.refused.isEmpty());
    // The run ended normally, so no step may be left merely announced.
    for (const JournalStep& step : written.steps)
        QVERIFY(step.completed);

    const Finished undone = run_batch({QStringLiteral("--undo"), journal});
    QCOMPARE(undone.exit_code, 0);
    QCOMPARE(undone.out, QStringLiteral("已撤销 2 项，未撤销 0 项\n").toUtf8());
    // The snapshots include modification times, so the undo has to bring those back along with
    // names and bytes.
    QCOMPARE(tree(root.filePath(QStringLiteral("src"))) + tree(out), before);
}

// Paths written relative to where the run was started are kept whole in the journal.
void TestBatchPreviewUndoCli::undo_from_another_working_directory()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out"))
            && root.mkdir(QStringLiteral("elsewhere")));
    write_test_file(root.filePath(QStringLiteral("src/a.txt")), "甲\n");
    write_test_file(root.filePath(QStringLiteral("out/b.txt")), "乙\n");
    const QStringList before = tree(root.filePath(QStringLiteral("src"))) + tree(root.filePath(QStringLiteral("out")));

    // Every path is relative to the root folder, and b.txt is spelled with a "./" in front to see
    // whether the journal drops it.
    const Finished run = run_batch({QStringLiteral("--move"),
                                    QStringLiteral("--journal"),
                                    QStringLiteral("run.journal"),
                                    QStringLiteral("--jsonl"),
                                    QStringLiteral("r.jsonl"),
                                    QStringLiteral("out"),
                                    QStringLiteral("src/a.txt"),
                                    QStringLiteral("./out/b.txt")},
                                   root.path());
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(QDir(root.filePath(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("乙.txt"), QStringLiteral("甲.txt")}));
    const QString journal = root.filePath(QStringLiteral("run.journal"));
    const auto loaded = load_journal(read_file(journal));
    QVERIFY(std::holds_alternative<LoadedJournal>(loaded));
    // A relative "src/a.txt" in the journal would be looked for under "elsewhere" by the undo
    // below, so both ends of each step have to be absolute.
    for (const JournalStep& step : std::get<LoadedJournal>(loaded).steps) {
        QVERIFY2(QDir::isAbsolutePath(step.from) && QDir::isAbsolutePath(step.to), qPrintable(step.from));
        QVERIFY2(!step.from.contains(QLatin1String("/./")), qPrintable(step.from));
    }

    // The journal's own path is resolved against the new working directory, unlike the paths
    // written inside it.
    const Finished undone = run_batch({QStringLiteral("--undo"), QStringLiteral("../run.journal")},
                                      root.filePath(QStringLiteral("elsewhere")));
    QCOMPARE(QString::fromUtf8(undone.out), QStringLiteral("已撤销 2 项，未撤销 0 项\n"));
    QCOMPARE(undone.exit_code, 0);
    QCOMPARE(tree(root.filePath(QStringLiteral("src"))) + tree(root.filePath(QStringLiteral("out"))), before);
}

// Copies two documents and edits one of the copies. The undo must remove the untouched copy, leave
// the edited one, and say so.
void TestBatchPreviewUndoCli::undo_reports_what_it_left_alone()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QStringList files = {write_test_file(root.filePath(QStringLiteral("a.txt")), "甲\n"),
                               write_test_file(root.filePath(QStringLiteral("b.txt")), "乙\n")};
    const QString journal = root.filePath(QStringLiteral("run.journal"));
    // Without --move the originals stay in place, so undoing means deleting the copies.
    QCOMPARE(run_batch(QStringList {QStringLiteral("--journal"), journal, QStringLiteral("--jsonl")}
                       + QStringList {root.filePath(QStringLiteral("r.jsonl")), out} + files)
                 .exit_code,
             0);
    const QString edited = QDir(out).filePath(QStringLiteral("乙.txt"));
    // The added text changes both size and contents, so the copy no longer matches what the run
    // recorded.
    write_test_file(edited, "乙\n改过");

    const Finished undone = run_batch({QStringLiteral("--undo"), journal});
    // Exit code 3 tells a script that the undo ran but left something undone.
    QCOMPARE(undone.exit_code, 3);
    QCOMPARE(QString::fromUtf8(undone.out),
             QStringLiteral("未撤销: %1: 文件在处理后已被修改\n已撤销 1 项，未撤销 1 项\n").arg(edited));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList {QStringLiteral("乙.txt")});
    QCOMPARE(read_file(files.at(0)), QByteArray("甲\n"));
}

// Exit code 2 is for clashes among the paths given, and 1 for a journal that already exists on
// disk. The "src/./a.txt" row shows that comparing the paths as typed is not enough.
void TestBatchPreviewUndoCli::refuses_to_write_over_what_it_reads_data()
{
    QTest::addColumn<QString>("records"); // relative to the test folder
    QTest::addColumn<QString>("journal"); // empty: none
    QTest::addColumn<int>("exit_code");
    QTest::newRow("records over a document") << "src/a.txt"
                                             << "" << 2;
    QTest::newRow("records over a document, written another way") << "src/./a.txt"
                                                                  << "" << 2;
    QTest::newRow("journal over a document") << "r.jsonl"
                                             << "src/a.txt" << 2;
    QTest::newRow("journal over an older journal") << "r.jsonl"
                                                   << "old.journal" << 1;
    QTest::newRow("journal and records one file") << "j"
                                                  << "j" << 2;
}

void TestBatchPreviewUndoCli::refuses_to_write_over_what_it_reads()
{
    QFETCH(QString, records);
    QFETCH(QString, journal);
    QFETCH(int, exit_code);
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString document = write_test_file(root.filePath(QStringLiteral("src/a.txt")), "甲\n");
    // Made for every row, though only one names it as its journal.
    write_test_file(root.filePath(QStringLiteral("old.journal")), "上一次的日志");
    // Covers the whole root folder, so a refused run may not leave a new records file or journal
    // behind either.
    const QStringList before = tree(root.path());

    QStringList arguments;
    // An empty journal column means the option is left out altogether, not passed with an empty
    // value.
    if (!journal.isEmpty())
        arguments << QStringLiteral("--journal") << root.filePath(journal);
    arguments << QStringLiteral("--jsonl") << root.filePath(records) << root.filePath(QStringLiteral("out"))
              << document;
    const Finished finished = run_batch(arguments);
    QCOMPARE(finished.exit_code, exit_code);
    // The wording is left open; a refusal only has to say something on standard error.
    QVERIFY(!finished.err.isEmpty());
    QCOMPARE(tree(root.path()), before);
}

// The story chooses how the test sets up its files, and the reason is a fragment the undo's output
// must contain. The first three rows start from a real run's journal, the last three from one the
// test writes itself.
void TestBatchPreviewUndoCli::undo_touches_only_what_the_run_made_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<QString>("reason"); // what undo says of the file it leaves
    QTest::newRow("copy deleted, then the original moved to its name") << "moved onto a deleted copy"
                                                                       << "此位置现在是另一个文件";
    QTest::newRow("original deleted: the copy is the last one") << "original deleted"
                                                                << "唯一的一份";
    QTest::newRow("original edited: the copy keeps the old text") << "original edited"
                                                                  << "原文件已被修改";
    QTest::newRow("written by hand, with ..") << "dot-dot"
                                              << "“..”";
    QTest::newRow("written by hand, outside its folders") << "outside"
                                                          << "不在本次运行涉及的文件夹内";
    QTest::newRow("written by hand, relative") << "relative"
                                               << "不是绝对路径";
}

// The journal of a copy, then something else happens to the files before the undo: the undo
// changes nothing it did not make, and names what it left.
void TestBatchPreviewUndoCli::undo_touches_only_what_the_run_made()
{
    QFETCH(QString, story);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QString original = write_test_file(root.filePath(QStringLiteral("src/a.txt")), "甲\n正文");
    const QString copy = QDir(out).filePath(QStringLiteral("甲.txt"));
    const QString journal = root.filePath(QStringLiteral("j1"));

    // These three stories need journal entries that the test has to write itself; the others begin
    // with a real copy.
    const bool by_hand
        = story == QLatin1String("dot-dot") || story == QLatin1String("outside") || story == QLatin1String("relative");
    if (by_hand) {
        // A journal that claims the copy was made from a file outside, through a detour, or relative.
        const QString bystander = write_test_file(root.filePath(QStringLiteral("bystander.txt")), "甲\n正文");
        // The copy really exists, so the undo cannot leave it alone merely because there is
        // nothing to delete.
        QVERIFY(QFile::copy(original, copy));
        // "outside" names bystander.txt directly in the root folder, "dot-dot" reaches the same
        // file through src/.., and "relative" keeps the true original but shortens the copy's path
        // to out/甲.txt.
        QString from = story == QLatin1String("relative") ? original : bystander;
        if (story == QLatin1String("dot-dot"))
            from = root.filePath(QStringLiteral("src/../bystander.txt"));
        QString to = copy;
        if (story == QLatin1String("relative"))
            to = QStringLiteral("out/甲.txt");
        // Taken from the copy itself, so the recorded state matches the file and the refusal has
        // to come from the paths.
        const std::optional<FileFingerprint> made = take_fingerprint(copy, true);
        QVERIFY(made);
        JournalHeader header;
        header.run_id = QStringLiteral("hand-written");
        header.started = QDateTime::currentDateTimeUtc();
        // The root folder is not listed, which is what puts bystander.txt outside the run's
        // folders.
        header.folders << journal_path(out) << journal_path(root.filePath(QStringLiteral("src")));
        // With src/.. listed as a folder, the path lies under a listed one as text, so the ".."
        // itself must be the reason for refusing.
        if (story == QLatin1String("dot-dot"))
            header.folders << root.filePath(QStringLiteral("src/.."));
        JournalStep step;
        step.kind = JournalStep::Kind::Copied;
        step.index = 1;
        step.from = from;
        step.to = to;
        step.after = *made;
        // The header comes first, then the step, then its completion, which refers to the step by
        // its index 1.
        write_test_file(journal, header_line(header) + '\n' + journal_line(step) + '\n' + completion_line(1) + '\n');
    } else {
        QCOMPARE(run_batch(with_files({QStringLiteral("--journal"),
                                       journal,
                                       QStringLiteral("--jsonl"),
                                       root.filePath(QStringLiteral("r1.jsonl")),
                                       out},
                                      {original}))
                     .exit_code,
                 0);
        QCOMPARE(read_file(copy), QByteArray("甲\n正文"));
        // The second run moves the original to the very path of the deleted copy. Its bytes equal
        // those in the first journal, so contents alone cannot tell the two apart, and deleting
        // the file would lose the document.
        if (story == QLatin1String("moved onto a deleted copy")) {
            QVERIFY(QFile::remove(copy));
            QCOMPARE(run_batch(with_files({QStringLiteral("--move"),
                                           QStringLiteral("--journal"),
                                           root.filePath(QStringLiteral("j2")),
                                           QStringLiteral("--jsonl"),
                                           root.filePath(QStringLiteral("r2.jsonl")),
                                           out},
                                          {original}))
                         .exit_code,
                     0);
            QVERIFY(!QFile::exists(original));
            QCOMPARE(read_file(copy), QByteArray("甲\n正文")); // now the document's only file
        } else if (story == QLatin1String("original deleted")) {
            // What the run made is now the only file with this text, so removing it would lose the
            // document.
            QVERIFY(QFile::remove(original));
        } else {
            // The original still exists but no longer holds the copied text, which now survives
            // only in the copy.
            write_test_file(original, "甲\n改过的正文");
        }
    }
    // Taken after the tampering, so the undo is measured against the files as it finds them. It
    // includes the journal, which must stay unchanged too.
    const QStringList before = tree(root.path());

    const Finished undone = run_batch({QStringLiteral("--undo"), journal});
    QCOMPARE(undone.exit_code, 3);
    QVERIFY2(QString::fromUtf8(undone.out).contains(reason), undone.out.constData());
    // Each journal holds a single step, so leaving it alone gives 0 undone and 1 not undone.
    QVERIFY2(undone.out.endsWith("已撤销 0 项，未撤销 1 项\n"), undone.out.constData());
    QCOMPARE(tree(root.path()), before);
}

// Two programs copying documents of one title into one folder at once: a name one of them takes
// between the other's check and its copy sends the other to the next free number, never to a
// failure, and no copy replaces another.
void TestBatchPreviewUndoCli::two_runs_into_one_folder_share_the_numbers()
{
    // All 600 documents share one title, so the two runs compete for the same numbered names over
    // their whole length.
    constexpr int DOCUMENTS = 300;
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("a")) && root.mkdir(QStringLiteral("b")) && root.mkdir(QStringLiteral("out")));
    QStringList a_files;
    QStringList b_files;
    // The second line differs in each document, from 甲0 to 甲299 and 乙0 to 乙299, so a lost or
    // overwritten copy can be recognised by its body.
    for (int i = 0; i < DOCUMENTS; ++i) {
        a_files << write_test_file(root.filePath(QStringLiteral("a/%1.txt").arg(i)),
                                   QStringLiteral("无标题\n甲%1").arg(i).toUtf8());
        b_files << write_test_file(root.filePath(QStringLiteral("b/%1.txt").arg(i)),
                                   QStringLiteral("无标题\n乙%1").arg(i).toUtf8());
    }
    const QString out = root.filePath(QStringLiteral("out"));
    QProcess first;
    QProcess second;
    first.start(PROGRAM,
                with_files({QStringLiteral("--jsonl"), root.filePath(QStringLiteral("a.jsonl")), out}, a_files));
    // Started before the first is waited for, so that the two can overlap.
    second.start(PROGRAM,
                 with_files({QStringLiteral("--jsonl"), root.filePath(QStringLiteral("b.jsonl")), out}, b_files));
    QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    for (const QString& records : {QStringLiteral("a.jsonl"), QStringLiteral("b.jsonl")}) {
        const QList<QByteArray> lines = read_file(root.filePath(records)).trimmed().split('\n');
        const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object();
        // Only for the failure message: the summary, followed by each record that did not succeed.
        QByteArray failed = lines.last();
        for (const QByteArray& line : lines) {
            if (line.contains("\"success\":false"))
                failed += '\n' + line;
        }
        QVERIFY2(summary.value(QStringLiteral("success")).toInt() == DOCUMENTS, failed.constData());
    }
    // Every document's bytes under a name of its own.
    QStringList bodies;
    // section() drops the shared title line and keeps the unique body. Hidden files are counted
    // too, so a leftover temporary file would push the total above 600.
    for (const QString& name : QDir(out).entryList(QDir::Files | QDir::Hidden))
        bodies << QString::fromUtf8(read_file(QDir(out).filePath(name))).section(QLatin1Char('\n'), 1);
    QCOMPARE(bodies.size(), 2 * DOCUMENTS);
    // If one copy had replaced another, or one document had been copied twice, fewer than 600
    // different bodies would remain.
    bodies.removeDuplicates();
    QCOMPARE(bodies.size(), 2 * DOCUMENTS);
}

// Killed between creating its journal and writing the header, a run has changed nothing yet.
void TestBatchPreviewUndoCli::journal_of_a_run_killed_at_its_start_undoes_nothing()
{
    QTemporaryDir dir;
    // An empty file is the state such a run leaves. The undo has to accept it as a journal without
    // steps instead of rejecting it as damaged.
    const QString journal = write_test_file(dir.filePath(QStringLiteral("run.journal")), QByteArray());
    const Finished undone = run_batch({QStringLiteral("--undo"), journal});
    QCOMPARE(undone.exit_code, 0);
    QCOMPARE(undone.out, QStringLiteral("已撤销 0 项，未撤销 0 项\n").toUtf8());
}

void TestBatchPreviewUndoCli::killed_run_is_undone_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("copied") << "copy";
    QTest::newRow("moved") << "move";
    QTest::newRow("renamed in place") << "in place";
}

// Killed at moments spread over a run, the journal always lets undo put every document back:
// each change is on disk in the journal before it is made.
void TestBatchPreviewUndoCli::killed_run_is_undone()
{
    QFETCH(QString, mode);
    constexpr int DOCUMENTS = 2000;
    constexpr int KILLS = 8;
    qint64 whole_run_ms = 0;
    // Nine rounds, each in a new folder: round 0 runs to the end and is timed, and rounds 1 to 8
    // are killed. Each mode takes its own timing.
    for (int kill = 0; kill <= KILLS; ++kill) {
        QTemporaryDir dir;
        const QDir root(dir.path());
        QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
        const QString src = root.filePath(QStringLiteral("src"));
        // Documents already in the output directory are renamed where they are, so using src as
        // the output gives the in-place case.
        const QString out = mode == QLatin1String("in place") ? src : root.filePath(QStringLiteral("out"));
        QStringList files;
        // 2000 documents share 50 titles, 40 to each, so numbered names are in play when the kill
        // comes.
        for (int i = 0; i < DOCUMENTS; ++i)
            files << write_test_file(QDir(src).filePath(QStringLiteral("d%1.txt").arg(i)),
                                     QStringLiteral("标题%1\n正文").arg(i % 50).toUtf8());
        // Covers the whole root folder, so the journal and the records have to be removed again
        // before the comparison at the end.
        const QStringList before = tree(root.path());
        const QString journal = root.filePath(QStringLiteral("run.journal"));
        QStringList arguments {QStringLiteral("--journal"), journal};
        if (mode == QLatin1String("move"))
            arguments << QStringLiteral("--move");
        arguments << QStringLiteral("--jsonl") << root.filePath(QStringLiteral("r.jsonl")) << out << files;

        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(PROGRAM, arguments);
        // Generous: under Wine, with other tests running, a start can take many seconds.
        QVERIFY2(process.waitForStarted(120000), qPrintable(process.errorString()));
        if (kill == 0) {
            // First a whole run, to spread the kills over its length.
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
            whole_run_ms = timer.elapsed();
        } else {
            // With a whole run of 900 ms the kills would come after 100, 200 and so on up to 800
            // ms. Dividing by KILLS + 1 keeps the last one short of the full time.
            QThread::msleep(static_cast<unsigned long>(whole_run_ms * kill / (KILLS + 1)));
            process.kill();
            QVERIFY(process.waitForFinished(30000));
        }
        // An early kill can come before the journal exists. There is nothing to undo then, but the
        // comparison below still has to hold.
        if (QFile::exists(journal)) {
            const Finished undone = run_batch({QStringLiteral("--undo"), journal});
            // A step announced but never carried out must not count as a failure: the exit code
            // has to be 0, not 3.
            QVERIFY2(undone.exit_code == 0, undone.out.constData());
            QVERIFY(QFile::remove(journal));
        }
        // The result is ignored because a run killed early may not have created its records.
        QFile::remove(root.filePath(QStringLiteral("r.jsonl")));
        // Besides restored documents, this requires that no half-written copy or temporary file is
        // left anywhere.
        QCOMPARE(tree(root.path()), before);
    }
}

// Contradictory arguments exit with 2. A well-formed --undo whose journal does not exist exits
// with 1.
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

// run_batch gets no working directory here, so the relative names refer to the test's own; the
// refusal must come before they are used.
void TestBatchPreviewUndoCli::wrong_combinations()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    const Finished finished = run_batch(arguments);
    QCOMPARE(finished.exit_code, exit_code);
    QVERIFY(!finished.err.isEmpty());
}

// Runs on a QCoreApplication, which is enough for starting processes and needs no display.
QTEST_GUILESS_MAIN(TestBatchPreviewUndoCli)
#include "test_batch_preview_undo_cli.moc"
