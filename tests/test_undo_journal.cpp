// Moving without losing, the journal of a run's changes, and taking them back.
#include "tests/support/test_files.h"
#include "worker/file_fingerprint.h"
#include "worker/file_move.h"
#include "worker/run_journal.h"
#include "worker/undo_journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// An unopenable file gives "<missing>" instead of empty bytes, so comparing the contents before
// and after an undo also covers a file that is absent, and an empty file is not mistaken for one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A new QFileInfo is built on every call because the object caches what it reads; one kept from
// earlier could report a time from before the change.
QDateTime modified(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

// Setting a time needs an open file, and ReadWrite opens it without truncating the bytes. A
// failing QVERIFY returns from this helper only: the calling test is marked failed but runs on.
void set_modified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Builds the step a finished run would have journalled, with the fingerprint read from the file
// now at the target. The target must therefore exist, since the result is dereferenced unchecked,
// and must not yet be tampered with. A hash is asked for only for copies. The index is fixed at 1,
// which a completion line has to match.
JournalStep step_for(JournalStep::Kind kind, const QString& from, const QString& to)
{
    JournalStep step;
    step.kind = kind;
    step.index = 1;
    step.from = from;
    step.to = to;
    step.after = *take_fingerprint(to, kind == JournalStep::Kind::Copied);
    return step;
}

} // namespace

// The tests work at three levels: the move functions on real files, the journal's lines and header
// as values, and undo on steps built by hand instead of by a run. Each test creates its own
// temporary directory, so none depends on what another left behind. The slots ending in _data
// supply the rows for the slot of the same name.
class TestUndoJournal : public QObject
{
    Q_OBJECT

private slots:
    void move_by_copy_moves_bytes_and_times();
    void moves_refuse_an_existing_target();
    void move_across_file_systems();
    void journal_lines_round_trip();
    void header_lists_each_folder_once();
    void undo_data();
    void undo();
    void undo_goes_last_first();
    void change_never_made_is_counted_apart();
    void undone_mark_is_read_back_data();
    void undone_mark_is_read_back();
};

void TestUndoJournal::move_by_copy_moves_bytes_and_times()
{
    QTemporaryDir dir;
    const QString from = write_test_file(dir.filePath(QStringLiteral("a.txt")), "内容\n");
    // A time well in the past cannot be confused with the moment of copying, so a move that lost
    // the time would show. Whole seconds leave no fraction for a file system to round.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1500000000);
    set_modified(from, when);
    const QString to = dir.filePath(QStringLiteral("标题.txt"));

    // The moves return an optional error, so an empty optional means success.
    QCOMPARE(file_ops::move_by_copy(from, to).has_value(), false);
    QVERIFY(!QFile::exists(from));
    QCOMPARE(contents(to), QByteArray("内容\n"));
    QCOMPARE(modified(to), when);
    // Nothing temporary is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("标题.txt")});
}

void TestUndoJournal::moves_refuse_an_existing_target()
{
    QTemporaryDir dir;
    const QString from = write_test_file(dir.filePath(QStringLiteral("a.txt")), "源");
    const QString to = write_test_file(dir.filePath(QStringLiteral("b.txt")), "已有");
    using Move = std::optional<file_ops::FileOpError> (*)(const QString&, const QString&);
    // The casts give both functions one pointer type so they can share the loop. Each pass checks
    // that both files are untouched, which also means the second function starts from the same
    // state as the first.
    for (Move move : {Move(file_ops::move_no_replace), Move(file_ops::move_by_copy)}) {
        QVERIFY(move(from, to).has_value());
        QCOMPARE(contents(from), QByteArray("源"));
        QCOMPARE(contents(to), QByteArray("已有"));
    }
    // Just the two original files may remain; a third entry would be a temporary file left by a
    // refused move.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestUndoJournal::move_across_file_systems()
{
#ifdef Q_OS_WIN
    QSKIP("needs a second file system; the copy-verify-remove path is covered above");
#else
    // The shared-memory file system is a separate one on most Linux systems.
    QTemporaryDir here;
    // Qt replaces the XXXXXX to make a unique name and removes the directory when the object goes.
    // Where /dev/shm is absent or not writable, the object is invalid and the test is skipped
    // below.
    QTemporaryDir there(QStringLiteral("/dev/shm/corvanel-test-XXXXXX"));
    struct stat here_stat
    {
    };
    struct stat there_stat
    {
    };
    // Validity is tested first, so stat is not asked about a directory that was never created.
    // Equal device numbers mean both directories are on one file system, where a plain rename
    // would succeed and nothing would be proved.
    if (!there.isValid() || ::stat(QFile::encodeName(here.path()).constData(), &here_stat) != 0
        || ::stat(QFile::encodeName(there.path()).constData(), &there_stat) != 0
        || here_stat.st_dev == there_stat.st_dev)
        QSKIP("no second file system to move across");

    const QString from = write_test_file(here.filePath(QStringLiteral("a.txt")), "跨设备\n");
    const QString to = QDir(there.path()).filePath(QStringLiteral("标题.txt"));
    // Establishes the precondition: a plain rename must fail here, and with the cross-device
    // error. The success of move_no_replace below then cannot come from a rename alone.
    const std::optional<file_ops::FileOpError> plain = file_ops::rename_no_replace(from, to);
    QVERIFY(plain && file_ops::is_cross_device(*plain));

    QCOMPARE(file_ops::move_no_replace(from, to).has_value(), false);
    QVERIFY(!QFile::exists(from));
    QCOMPARE(contents(to), QByteArray("跨设备\n"));

    // And back again, as undo does it.
    QCOMPARE(file_ops::move_no_replace(to, from).has_value(), false);
    QCOMPARE(contents(from), QByteArray("跨设备\n"));
    QVERIFY(!QFile::exists(to));
#endif
}

void TestUndoJournal::journal_lines_round_trip()
{
    QTemporaryDir dir;
    const QString to = write_test_file(dir.filePath(QStringLiteral("标题.txt")), "x");
    for (auto kind : {JournalStep::Kind::Renamed, JournalStep::Kind::Copied, JournalStep::Kind::Moved}) {
        // The quotes and spaces in the old name have to be escaped in the line and restored on
        // reading. That file need not exist, as only the target is fingerprinted.
        const JournalStep step = step_for(kind, dir.filePath(QStringLiteral("a \"b\".txt")), to);
        const std::optional<JournalStep> back = parse_journal_line(journal_line(step));
        QVERIFY(back);
        QCOMPARE(back->kind, step.kind);
        QCOMPARE(back->from, step.from);
        QCOMPARE(back->to, step.to);
        QCOMPARE(back->after.size, step.after.size);
        QCOMPARE(back->after.modified_ms, step.after.modified_ms);
        QCOMPARE(back->after.sha256, step.after.sha256);
    }
    // Well-formed JSON with an unknown kind must be refused just like text that is not JSON at
    // all.
    QVERIFY(!parse_journal_line("{\"kind\":\"deleted\",\"from\":\"a\",\"to\":\"b\"}"));
    QVERIFY(!parse_journal_line("not json"));
}

void TestUndoJournal::header_lists_each_folder_once()
{
    // The output directory first, then each document's folder once, in the order first met,
    // however its path is written.
    QTemporaryDir root;
    const QDir base(root.path());
    const QString out = base.filePath(QStringLiteral("out"));
    const QString a = base.filePath(QStringLiteral("a"));
    const QString b = base.filePath(QStringLiteral("b"));
    // Seven files in three folders. "a/../a/3.txt" reduces to folder a and "b/./2.txt" to folder
    // b, so neither adds an entry. None of these folders is created on disk, so the paths must be
    // matched without them existing.
    const QStringList files {
        out + QStringLiteral("/1.txt"),
        a + QStringLiteral("/1.txt"),
        a + QStringLiteral("/2.txt"),
        b + QStringLiteral("/1.txt"),
        a + QStringLiteral("/../a/3.txt"),
        base.filePath(QStringLiteral("b/./2.txt")),
        out + QStringLiteral("/2.txt"),
    };
    const JournalHeader header = journal_header_for(out, files, QStringLiteral("test"));
    QCOMPARE(header.output_dir, journal_path(out));
    QCOMPARE(header.folders, QStringList({journal_path(out), journal_path(a), journal_path(b)}));
}

void TestUndoJournal::undo_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("meddle"); // what happens between the run and the undo
    QTest::addColumn<bool>("undone");

    // The kind travels as an int, so the column needs no metatype for the enum; undo() casts it
    // back.
    const int renamed = static_cast<int>(JournalStep::Kind::Renamed);
    const int copied = static_cast<int>(JournalStep::Kind::Copied);
    const int moved = static_cast<int>(JournalStep::Kind::Moved);
    QTest::newRow("renamed back") << renamed << QString() << true;
    QTest::newRow("moved back") << moved << QString() << true;
    QTest::newRow("copy removed") << copied << QString() << true;
    // Only renames and moves have this case: after a copy the original still holds the old name,
    // and undoing it puts nothing back there.
    QTest::newRow("renamed, old name taken since") << renamed << QStringLiteral("take old name") << false;
    QTest::newRow("moved, old name taken since") << moved << QStringLiteral("take old name") << false;
    QTest::newRow("renamed, then edited") << renamed << QStringLiteral("append") << false;
    QTest::newRow("copy edited") << copied << QStringLiteral("append") << false;
    // Same size and time, other bytes: only the hash tells.
    QTest::newRow("copy rewritten in place") << copied << QStringLiteral("same size") << false;
    QTest::newRow("copy gone") << copied << QStringLiteral("remove") << false;
}

void TestUndoJournal::undo()
{
    QFETCH(int, kind);
    QFETCH(QString, meddle);
    QFETCH(bool, undone);
    const auto step_kind = static_cast<JournalStep::Kind>(kind);

    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("a.txt"));
    const QString to = dir.filePath(QStringLiteral("标题.txt"));
    // The state after the run is set up directly: a rename or move leaves only the new name, while
    // a copy leaves both files.
    write_test_file(step_kind == JournalStep::Kind::Copied ? from : to, "原文\n");
    if (step_kind == JournalStep::Kind::Copied)
        QVERIFY(QFile::copy(from, to));
    // The fingerprint is taken before the meddling, so it describes what the run left and any
    // later change can be told from it.
    const JournalStep step = step_for(step_kind, from, to);

    if (meddle == QLatin1String("take old name")) {
        write_test_file(from, "新来的");
    } else if (meddle == QLatin1String("append")) {
        QFile file(to);
        QVERIFY(file.open(QIODevice::Append));
        file.write("多");
    } else if (meddle == QLatin1String("same size")) {
        // Both texts are 7 bytes in UTF-8 (two characters of 3 bytes and a newline). Writing
        // changes the time, so the old one is saved first and put back afterwards.
        const QDateTime time = modified(to);
        write_test_file(to, "改文\n");
        set_modified(to, time);
        // Guards the case itself: with a different size, undo could refuse without ever comparing
        // the hash.
        QCOMPARE(take_fingerprint(to, false)->size, step.after.size);
    } else if (meddle == QLatin1String("remove")) {
        QVERIFY(QFile::remove(to));
    }
    // Recorded after the meddling, because a refused undo must preserve the person's later
    // changes, not the state the run left.
    const QByteArray before_from = contents(from);
    const QByteArray before_to = contents(to);

    const QList<UndoOutcome> outcomes = undo_steps({step});
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.first().undone, undone);
    // A reason is given exactly when the step was left alone.
    QCOMPARE(outcomes.first().reason.isEmpty(), undone);
    // Counted by what was done, for the words "已删除 1 个副本" and the like.
    const UndoCounts counts = count_undo(outcomes);
    QCOMPARE(counts.left_alone, undone ? 0 : 1);
    QCOMPARE(counts.copies_removed, undone && step_kind == JournalStep::Kind::Copied ? 1 : 0);
    QCOMPARE(counts.renames_reverted, undone && step_kind == JournalStep::Kind::Renamed ? 1 : 0);
    QCOMPARE(counts.moves_reverted, undone && step_kind == JournalStep::Kind::Moved ? 1 : 0);
    QCOMPARE(counts.undone(), undone ? 1 : 0);
    if (!undone) {
        // Left alone: nothing on disk moved.
        QCOMPARE(contents(from), before_from);
        QCOMPARE(contents(to), before_to);
    } else {
        // For a copy this is the original, which stayed in place; for a rename or move it is the
        // file brought back.
        QCOMPARE(contents(from), QByteArray("原文\n"));
        QVERIFY(!QFile::exists(to));
    }
}

void TestUndoJournal::undo_goes_last_first()
{
    // The run renamed b.txt to c.txt, then a.txt to the freed b.txt. Taken back in the run's
    // order, c.txt could not return to b.txt, which the second document holds.
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    // The files are written as the run left them: the document that began as a.txt is now b.txt
    // with "二", and the one that began as b.txt is now c.txt with "一".
    const QString b = write_test_file(dir.filePath(QStringLiteral("b.txt")), "二");
    const QString c = write_test_file(dir.filePath(QStringLiteral("c.txt")), "一");
    const JournalStep first = step_for(JournalStep::Kind::Renamed, b, c);
    const JournalStep second = step_for(JournalStep::Kind::Renamed, a, b);

    const QList<UndoOutcome> outcomes = undo_steps({first, second});
    QCOMPARE(outcomes.size(), 2);
    QVERIFY(outcomes.at(0).undone && outcomes.at(1).undone);
    // Outcomes come in the order of undoing, so the first one belongs to the second step: b.txt
    // returns to a.txt, and then c.txt can return to b.txt.
    QCOMPARE(outcomes.at(0).step.to, b);
    QCOMPARE(contents(a), QByteArray("二"));
    QCOMPARE(contents(b), QByteArray("一"));
    QVERIFY(!QFile::exists(c));
}

void TestUndoJournal::change_never_made_is_counted_apart()
{
    // The run was killed after announcing a copy and a rename, before making either.
    QTemporaryDir dir;
    const QString copied_from = write_test_file(dir.filePath(QStringLiteral("a.txt")), "甲\n");
    const QString renamed_from = write_test_file(dir.filePath(QStringLiteral("b.txt")), "乙\n");
    JournalStep copy;
    copy.kind = JournalStep::Kind::Copied;
    copy.index = 1;
    copy.from = copied_from;
    copy.to = dir.filePath(QStringLiteral("甲.txt"));
    copy.completed = false;
    // Copying the first step carries over completed = false; the kind, index and paths are then
    // replaced. Neither step gets a fingerprint, as no target was made to take one from.
    JournalStep rename = copy;
    rename.kind = JournalStep::Kind::Renamed;
    rename.index = 2;
    rename.from = renamed_from;
    rename.to = dir.filePath(QStringLiteral("乙.txt"));

    const QList<UndoOutcome> outcomes = undo_steps({copy, rename});
    QCOMPARE(outcomes.size(), 2);
    for (const UndoOutcome& outcome : outcomes) {
        // A step that was never made still counts as undone, since nothing remains to take back;
        // never_made tells it from one that was really reverted.
        QVERIFY(outcome.undone);
        QVERIFY(outcome.never_made);
    }
    const UndoCounts counts = count_undo(outcomes);
    QCOMPARE(counts.never_made, 2);
    // Such steps must stay out of the per-kind counts, or the summary would claim copies removed
    // and renames reverted that never happened.
    QCOMPARE(counts.copies_removed + counts.renames_reverted + counts.moves_reverted, 0);
    QCOMPARE(contents(copied_from), QByteArray("甲\n"));
    QCOMPARE(contents(renamed_from), QByteArray("乙\n"));
}

void TestUndoJournal::undone_mark_is_read_back_data()
{
    QTest::addColumn<QByteArray>("tail"); // what follows the header and one completed step
    QTest::addColumn<bool>("marked");
    const QDateTime when(QDate(2026, 5, 1), QTime(9, 30), Qt::UTC);
    QTest::newRow("not undone") << QByteArray() << false;
    QTest::newRow("undone") << undone_line(when) + '\n' << true;
    // The mark goes on a line of its own after a line the killed run left cut short.
    QTest::newRow("undone after a cut line") << QByteArray("{\"kind\":\"cop\n") + undone_line(when) + '\n' << true;
    // Without a newline the tail ends in the middle of a line, as a killed write leaves it.
    // Loading must still succeed and report no undo.
    QTest::newRow("cut line, no mark") << QByteArray("{\"kind\":\"cop") << false;
}

void TestUndoJournal::undone_mark_is_read_back()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, marked);
    QTemporaryDir dir;
    const QString to = write_test_file(dir.filePath(QStringLiteral("标题.txt")), "x");
    JournalHeader header;
    header.run_id = QStringLiteral("r");
    header.started = QDateTime::currentDateTimeUtc();
    header.folders << journal_path(dir.path());
    header.output_dir = journal_path(dir.path());
    const JournalStep step
        = step_for(JournalStep::Kind::Renamed, journal_path(dir.filePath(QStringLiteral("a.txt"))), journal_path(to));
    // The completion line names index 1, the index step_for gives, and so marks the step as
    // completed.
    const QByteArray contents
        = header_line(header) + '\n' + journal_line(step) + '\n' + completion_line(1) + '\n' + tail;

    const auto loaded = load_journal(contents);
    QVERIFY(std::holds_alternative<LoadedJournal>(loaded));
    const LoadedJournal& journal = std::get<LoadedJournal>(loaded);
    // One step is expected in every row, so a cut line neither adds a step nor makes the journal
    // unreadable.
    QCOMPARE(journal.steps.size(), 1);
    QVERIFY(journal.steps.first().completed);
    QCOMPARE(journal.header.output_dir, header.output_dir);
    // An invalid time stands for a run that has not been undone.
    QCOMPARE(journal.undone_at.isValid(), marked);
    if (marked)
        QCOMPARE(journal.undone_at, QDateTime(QDate(2026, 5, 1), QTime(9, 30), Qt::UTC));
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestUndoJournal)
#include "test_undo_journal.moc"
