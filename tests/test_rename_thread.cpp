/*
 * Runs RenameThread over real files in a temporary folder and checks the names given, the records
 * and journal steps sent, and the bytes left on disk. A typical test writes its documents, builds
 * a Run, whose constructor starts the worker and waits for its end, and then compares the
 * collected signals with the output directory. The signals are recorded on the worker's thread, so
 * the collected data may be read only once the wait is over. Two tests go further: one holds the
 * run against BatchPreview, and one drives the worker by hand to put a file in its way.
 */
#include "tests/support/test_files.h"
#include "tests/support/wine.h"
#include "worker/batch_preview.h"
#include "worker/file_fingerprint.h"
#include "worker/name_fitting.h"
#include "worker/rename_thread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const RenameStatus SUCCESS = RenameStatus::Success;
const RenameStatus SKIPPED = RenameStatus::Skipped;
const RenameStatus FAILED = RenameStatus::Failed;

// Runs one worker to its end and keeps everything it sent, in the order it was sent.
struct Run
{
    QStringList events; // "progress i/n name", "item i", "finished"
    QList<RenameResult> items;
    QList<JournalStep> steps;
    RenameStats stats;
    int finished_count = 0;

    // interrupt_at: ask the worker to stop once it reports that document (0: never).
    Run(const QStringList& files,
        const QString& output_dir,
        int interrupt_at = 0,
        TransferMode mode = TransferMode::Copy,
        bool by_stop = false)
    {
        RenameThread worker(files, output_dir);
        // Set before start(), as the worker's own thread uses the mode from then on.
        worker.set_transfer_mode(mode);
        // The count of records kept so far gives the order: the step of document 3 must come while
        // exactly two records are there. QCOMPARE returns from the lambda when it fails, so such a
        // step is also missing from the list.
        QObject::connect(
            &worker,
            &RenameThread::journal_step,
            &worker,
            [this](const JournalStep& step) {
                // Each change is journalled before its document's record goes out.
                QCOMPARE(items.size(), step.index - 1);
                steps << step;
            },
            Qt::DirectConnection);
        // Direct connections: recorded on the worker's thread, read only after wait().
        QObject::connect(
            &worker,
            &RenameThread::progress_update,
            &worker,
            [this, &worker, interrupt_at, by_stop](int current, int total, const QString& name) {
                events << QStringLiteral("progress %1/%2 %3").arg(current).arg(total).arg(name);
                // Documents count from 1, so the default 0 matches none. The slot runs inside the
                // worker's own emit, so the request is in place before the worker goes on with
                // that very document, and the outcome does not depend on timing.
                if (current == interrupt_at && by_stop)
                    worker.request_stop();
                else if (current == interrupt_at)
                    worker.requestInterruption();
            },
            Qt::DirectConnection);
        QObject::connect(
            &worker,
            &RenameThread::item_completed,
            &worker,
            [this](const RenameResult& result) {
                events << QStringLiteral("item %1").arg(result.index);
                items << result;
            },
            Qt::DirectConnection);
        // The worker's own summary signal, not QThread::finished(), which carries no data. The
        // stats are copied, since the worker is gone when the constructor ends.
        QObject::connect(
            &worker,
            &RenameThread::finished_signal,
            &worker,
            [this](const RenameStats& summary) {
                events << QStringLiteral("finished");
                stats = summary;
                ++finished_count;
            },
            Qt::DirectConnection);
        // No event loop runs on this thread while wait() blocks. The receiver lives on this
        // thread, so a queued or automatic connection would have its calls still pending when the
        // worker is destroyed, and nothing would be recorded.
        worker.start();
        worker.wait();
    }
};

// A file that cannot be opened reads like an empty one, so a comparison proves that the file
// exists only where the expected bytes are not empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden files are listed too, so a temporary left behind under a dotted name would show up in the
// comparisons. The order is by character code, not by language, and expected lists must follow it.
// A dangling link is not listed without QDir::System, so the test about one looks at the link
// itself.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Qt Test runs the private slots in the order declared; a slot ending in _data supplies the rows
// for the one named before the suffix. make_dir() stands outside the slots, so it is not taken for
// a test.
class TestRenameThread : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void empty_list_sends_only_the_summary();
    void copies_get_numbered_in_list_order();
    void renames_in_place_inside_the_output_directory();
    void in_place_collision_keeps_the_existing_file();
    void extension_keeps_its_case();
    void unchanged_name_is_skipped();
    void same_directory_however_written_data();
    void same_directory_however_written();
    void names_never_hide_or_vanish_data();
    void names_never_hide_or_vanish();
    void numbered_name_given_up_is_offered_again();
    void skips_files_without_a_line_data();
    void skips_files_without_a_line();
    void missing_output_directory_fails_copies();
    void nul_in_first_line_fails_without_writing();
    void long_title_gets_a_name_that_fits();
    void recorded_line_is_capped();
    void interruption_stops_before_the_next_document_data();
    void interruption_stops_before_the_next_document();
    void move_mode_moves_and_journals_every_change();
#ifndef Q_OS_WIN
    void dangling_link_at_the_new_name_counts_as_taken();
#endif
    void name_taken_while_its_group_waits_goes_to_the_next_free_one();

private:
    QString make_dir(const QString& name);
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Called by Qt Test before each test function and each data row. Replacing the pointer deletes the
// previous folder with its contents, so names taken in one row cannot push the next one to a
// higher number.
void TestRenameThread::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// QVERIFY cannot be used here: on failure it returns without a value, which does not compile in a
// function that returns a QString. The failure is reported directly instead, and the caller gets
// the path either way.
QString TestRenameThread::make_dir(const QString& name)
{
    const QString path = m_dir->filePath(name);
    if (!QDir().mkpath(path))
        QTest::qFail("cannot create a directory", __FILE__, __LINE__);
    return path;
}

// Even with nothing to do the summary is sent, so a receiver that waits for it is released. No
// progress and no record come before it.
void TestRenameThread::empty_list_sends_only_the_summary()
{
    const Run run({}, make_dir(QStringLiteral("out")));
    QCOMPARE(run.events, QStringList {QStringLiteral("finished")});
    QCOMPARE(run.stats.total, 0);
    QCOMPARE(run.stats.success + run.stats.fail + run.stats.skip, 0);
    QVERIFY(run.stats.results.isEmpty());
}

// The three documents share their first line but end in their own names, so the comparison of
// contents also notices a copy that landed under another one's number. The first gets the plain
// name, the later ones _1 and _2 in list order, not in order of name.
void TestRenameThread::copies_get_numbered_in_list_order()
{
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    QStringList files;
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        files << write_test_file(QDir(src).filePath(QLatin1String(name)), QByteArray("标题\n") + name);

    const Run run(files, out);
    // The whole sequence is compared, so a record that came ahead of its progress report, or after
    // the summary, would fail as well.
    QCOMPARE(run.events,
             QStringList({QStringLiteral("progress 1/3 one.txt"),
                          QStringLiteral("item 1"),
                          QStringLiteral("progress 2/3 two.txt"),
                          QStringLiteral("item 2"),
                          QStringLiteral("progress 3/3 three.txt"),
                          QStringLiteral("item 3"),
                          QStringLiteral("finished")}));
    const QStringList expected_names {
        QStringLiteral("标题.txt"), QStringLiteral("标题_1.txt"), QStringLiteral("标题_2.txt")};
    for (int i = 0; i < 3; ++i) {
        const RenameResult& item = run.items.at(i);
        QCOMPARE(item.index, i + 1);
        QCOMPARE(item.original_name, QFileInfo(files.at(i)).fileName());
        QCOMPARE(item.status, SUCCESS);
        QVERIFY(item.success);
        QCOMPARE(item.first_line, QStringLiteral("标题"));
        QCOMPARE(item.new_name, expected_names.at(i));
        QCOMPARE(item.reason, QString());
        QCOMPARE(contents(QDir(out).filePath(expected_names.at(i))), contents(files.at(i)));
        QVERIFY(QFileInfo::exists(files.at(i))); // the source stays
    }
    QCOMPARE(run.stats.total, 3);
    QCOMPARE(run.stats.success, 3);
    QCOMPARE(run.stats.results.size(), 3);
    QCOMPARE(run.stats.results.at(2).new_name, expected_names.at(2));
}

// A document that lies in the output directory is renamed even in the default copy mode. The
// single entry left proves it: a copy would have kept a.txt beside the new name.
void TestRenameThread::renames_in_place_inside_the_output_directory()
{
    const QString out = make_dir(QStringLiteral("out"));
    const QString file = write_test_file(QDir(out).filePath(QStringLiteral("a.txt")), "新名\nbody");

    const Run run({file}, out);
    QCOMPARE(run.items.size(), 1);
    QCOMPARE(run.items.first().status, SUCCESS);
    QCOMPARE(run.items.first().new_name, QStringLiteral("新名.txt"));
    QCOMPARE(entries(out), QStringList {QStringLiteral("新名.txt")});
    QCOMPARE(contents(QDir(out).filePath(QStringLiteral("新名.txt"))), QByteArray("新名\nbody"));
}

// The probe tries 新名, then 新名_1, and settles on 新名_2, the first one free. The files already there
// keep their bytes, and the document leaves its old name because it is renamed in place.
void TestRenameThread::in_place_collision_keeps_the_existing_file()
{
    const QString out = make_dir(QStringLiteral("out"));
    write_test_file(QDir(out).filePath(QStringLiteral("新名.txt")), "already here");
    write_test_file(QDir(out).filePath(QStringLiteral("新名_1.txt")), "and here");
    const QString file = write_test_file(QDir(out).filePath(QStringLiteral("a.txt")), "新名");

    const Run run({file}, out);
    QCOMPARE(run.items.first().new_name, QStringLiteral("新名_2.txt"));
    QCOMPARE(contents(QDir(out).filePath(QStringLiteral("新名.txt"))), QByteArray("already here"));
    QCOMPARE(contents(QDir(out).filePath(QStringLiteral("新名_1.txt"))), QByteArray("and here"));
    QCOMPARE(contents(QDir(out).filePath(QStringLiteral("新名_2.txt"))), QByteArray("新名"));
    QVERIFY(!QFileInfo::exists(file));
}

// The number goes between title and extension, and the extension is taken over as written:
// 标题_1.TXT, not 标题_1.txt.
void TestRenameThread::extension_keeps_its_case()
{
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    const QString a = write_test_file(QDir(src).filePath(QStringLiteral("a.TXT")), "标题");
    const QString b = write_test_file(QDir(src).filePath(QStringLiteral("b.TXT")), "标题");

    const Run run({a, b}, out);
    QCOMPARE(run.items.at(0).new_name, QStringLiteral("标题.TXT"));
    QCOMPARE(run.items.at(1).new_name, QStringLiteral("标题_1.TXT"));
}

// The blanks around the line are cut before the comparison, so "  标题  " equals the name the file
// has. A probe that counted the document itself as a taken name would turn it into 标题_1.txt. Such
// a record is skipped and not a success, but it still holds the line that was read.
void TestRenameThread::unchanged_name_is_skipped()
{
    const QString out = make_dir(QStringLiteral("out"));
    const QString file = write_test_file(QDir(out).filePath(QStringLiteral("标题.txt")), "  标题  \nbody");

    const Run run({file}, out);
    const RenameResult& item = run.items.first();
    QCOMPARE(item.status, SKIPPED);
    QCOMPARE(item.first_line, QStringLiteral("标题"));
    QCOMPARE(item.new_name, QStringLiteral("标题.txt"));
    QCOMPARE(item.reason, QStringLiteral("文件名已相同"));
    QVERIFY(!item.success);
    QCOMPARE(entries(out), QStringList {QStringLiteral("标题.txt")});
    QCOMPARE(run.stats.skip, 1);
}

void TestRenameThread::same_directory_however_written_data()
{
    QTest::addColumn<QString>("path"); // of the document, relative to out
    QTest::addColumn<QString>("output_dir"); // relative to the test folder
    QTest::addColumn<RenameStatus>("status");
    QTest::addColumn<QString>("new_name");
    // A folder written in another form, or reached through a link, is still the document's own
    // folder: it is renamed in place (or left as it is), never copied beside itself.
    QTest::newRow("doubled separator") << QStringLiteral("/标题.txt") << QStringLiteral("out") << SKIPPED
                                       << QStringLiteral("标题.txt");
    QTest::newRow("trailing separator") << QStringLiteral("x.txt") << QStringLiteral("out/") << SUCCESS
                                        << QStringLiteral("副本.txt");
    QTest::newRow("dot component") << QStringLiteral("x.txt") << QStringLiteral("out/.") << SUCCESS
                                   << QStringLiteral("副本.txt");
#ifndef Q_OS_WIN
    QTest::newRow("link to the folder") << QStringLiteral("x.txt") << QStringLiteral("link") << SUCCESS
                                        << QStringLiteral("副本.txt");
#endif
}

void TestRenameThread::same_directory_however_written()
{
    QFETCH(QString, path);
    QFETCH(QString, output_dir);
    QFETCH(RenameStatus, status);
    QFETCH(QString, new_name);
    const QString out = make_dir(QStringLiteral("out"));
    // The content follows the row: a file whose first line is already its name has to be skipped,
    // while x.txt holding 副本 has to be renamed to it.
    const bool titled = path.endsWith(QStringLiteral("标题.txt"));
    write_test_file(QDir(out).filePath(titled ? QStringLiteral("标题.txt") : QStringLiteral("x.txt")),
                    titled ? "标题" : "副本");
#ifndef Q_OS_WIN
    // Made for each row, though one row alone uses it. It lies beside the output directory, not in
    // it, so it does not disturb the entries compared at the end.
    QVERIFY(QFile::link(out, m_dir->filePath(QStringLiteral("link"))));
#endif

    // Only the document's side is joined by hand: with the path "/标题.txt" this gives
    // "out//标题.txt", a separator that a helper such as filePath() might not keep doubled.
    const Run run({out + QLatin1Char('/') + path}, m_dir->filePath(output_dir));
    QCOMPARE(run.items.first().status, status);
    QCOMPARE(run.items.first().new_name, new_name);
    // One entry is the proof that the folders were recognised as the same. Taken for two folders,
    // x.txt would still be there beside its copy.
    QCOMPARE(entries(out), QStringList {new_name});
}

// Dots and blanks go from the front of the line only, so "v1.2 说明" keeps its dot. A line with
// nothing visible left is treated like a blank one, and the document is skipped rather than given
// a name made of its extension alone.
void TestRenameThread::names_never_hide_or_vanish_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("new_name"); // empty: skipped for want of a line
    QTest::newRow("leading dot") << QStringLiteral(".hidden") << QStringLiteral("hidden.txt");
    QTest::newRow("leading dots and a space") << QStringLiteral(".. 标题") << QStringLiteral("标题.txt");
    QTest::newRow("dot inside") << QStringLiteral("v1.2 说明") << QStringLiteral("v1.2 说明.txt");
    QTest::newRow("only dots") << QStringLiteral("...") << QString();
    // Qt does not count U+200B as white space, so trimming alone would leave this line as it is.
    QTest::newRow("zero-width spaces") << QStringLiteral("\u200B\u200B") << QString();
    QTest::newRow("joiners and word joiners") << QStringLiteral("\u200D\u2060\uFEFF") << QString();
    // Unicode classes this character as a letter although it is drawn as a blank, so a test for
    // letters would let it through.
    QTest::newRow("Hangul filler") << QStringLiteral("\u3164") << QString();
}

// A name that starts with a dot is hidden on Linux and macOS; one with nothing visible looks empty.
void TestRenameThread::names_never_hide_or_vanish()
{
    QFETCH(QString, line);
    QFETCH(QString, new_name);
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    const QString file = write_test_file(QDir(src).filePath(QStringLiteral("a.txt")), line.toUtf8() + "\n正文");

    const Run run({file}, out);
    const RenameResult& item = run.items.first();
    if (new_name.isEmpty()) {
        QCOMPARE(item.status, SKIPPED);
        QCOMPARE(item.reason, QStringLiteral("首行为空或无法读取"));
        QVERIFY(entries(out).isEmpty());
    } else {
        QCOMPARE(item.status, SUCCESS);
        QCOMPARE(entries(out), QStringList {new_name});
    }
}

void TestRenameThread::numbered_name_given_up_is_offered_again()
{
    // x.txt finds 标题 and 标题_1 taken and gets 标题_2; 标题_1.txt is then renamed to 甲.txt,
    // so y.txt gets the freed 标题_1, as the first free number. The preview says the same.
    const QString out = make_dir(QStringLiteral("out"));
    // Not in the list, so it keeps its name through the whole run and the plain 标题 is taken for
    // both x.txt and y.txt.
    write_test_file(QDir(out).filePath(QStringLiteral("标题.txt")), "标题\n不在列表里");
    const QStringList files {write_test_file(QDir(out).filePath(QStringLiteral("x.txt")), "标题\nx"),
                             write_test_file(QDir(out).filePath(QStringLiteral("标题_1.txt")), "甲\n"),
                             write_test_file(QDir(out).filePath(QStringLiteral("y.txt")), "标题\ny")};
    const QStringList expected {QStringLiteral("标题_2.txt"), QStringLiteral("甲.txt"), QStringLiteral("标题_1.txt")};

    // The preview has to be taken before the run, since the run renames the very files it reads.
    // It hands out one prediction for each call of next(), in list order.
    BatchPreview preview(files, out, TransferMode::Copy);
    QStringList predicted;
    while (!preview.at_end())
        predicted << preview.next().step.record.new_name;
    QCOMPARE(predicted, expected);

    const Run run(files, out);
    QStringList named;
    for (const RenameResult& item : run.items)
        named << item.new_name;
    QCOMPARE(named, expected);
    // The name alone could still belong to the old file; the bytes show that y.txt now holds it.
    QCOMPARE(contents(QDir(out).filePath(QStringLiteral("标题_1.txt"))), QByteArray("标题\ny"));
}

void TestRenameThread::skips_files_without_a_line_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // null: the file is never created
    // What the record's detail starts with, or with a leading "*" holds; empty: no detail.
    QTest::addColumn<QString>("detail");
    QTest::newRow("deleted after queueing")
        << QStringLiteral("gone.txt") << QByteArray() << QStringLiteral("*gone.txt");
    // The text would make a good title, so what rules the document out is its extension. In this
    // case nothing is added beside the reason.
    QTest::newRow("unsupported extension") << QStringLiteral("sheet.xlsx") << QByteArray("标题") << QString();
    // Why first, in a few words; then what the reader said.
    QTest::newRow("blank first line") << QStringLiteral("blank.txt") << QByteArray("   \nsecond")
                                      << QStringLiteral("*第一行是空行");
    QTest::newRow("damaged Word document") << QStringLiteral("damaged.docx") << QByteArray("not a zip archive")
                                           << QStringLiteral("无法识别的文件内容\n读取DOCX文件失败: ");
}

// The four causes lead to the same record: skipped, a fixed placeholder for the line, the old name
// as the new one, and the same reason. They differ in the detail alone. Where a row gives the
// start of a detail, the test also asks for more text after it, so that the reader's own message
// cannot get lost.
void TestRenameThread::skips_files_without_a_line()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, detail);
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    const QString path = QDir(src).filePath(name);
    // Null and empty differ here: a null array leaves the file out, while an empty one would
    // create a file without content.
    if (!bytes.isNull())
        write_test_file(path, bytes);

    const Run run({path}, out);
    const RenameResult& item = run.items.first();
    QCOMPARE(item.status, SKIPPED);
    QCOMPARE(item.first_line, QStringLiteral("（空）"));
    QCOMPARE(item.new_name, name);
    QCOMPARE(item.reason, QStringLiteral("首行为空或无法读取"));
    // The reason keeps its fixed words; what the reader or the file system said goes beside it.
    if (detail.isEmpty())
        QCOMPARE(item.detail, QString());
    else if (detail.startsWith(QLatin1Char('*')))
        QVERIFY2(item.detail.contains(detail.mid(1)), qPrintable(item.detail));
    else
        QVERIFY2(item.detail.startsWith(detail) && item.detail.size() > detail.size(), qPrintable(item.detail));
    QCOMPARE(entries(out), QStringList());
}

// The folder is named but not created, and the worker must not create it either. The document with
// a title fails, gets its old name back in the record, and its reason holds both the source and
// the output folder. The blank one is skipped as usual, since it has no line to make a name from,
// and a failure does not end the run.
void TestRenameThread::missing_output_directory_fails_copies()
{
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = m_dir->filePath(QStringLiteral("missing"));
    const QString file = write_test_file(QDir(src).filePath(QStringLiteral("a.txt")), "标题");
    const QString blank = write_test_file(QDir(src).filePath(QStringLiteral("b.txt")), "");

    const Run run({file, blank}, out);
    const RenameResult& failed = run.items.at(0);
    QCOMPARE(failed.status, FAILED);
    QCOMPARE(failed.first_line, QStringLiteral("无法读取"));
    QCOMPARE(failed.new_name, QStringLiteral("a.txt"));
    QVERIFY2(failed.reason.contains(file) && failed.reason.contains(out), qPrintable(failed.reason));
    QCOMPARE(run.items.at(1).status, SKIPPED);
    QCOMPARE(run.stats.fail, 1);
    QCOMPARE(run.stats.skip, 1);
    QVERIFY(!QFileInfo::exists(out));
}

void TestRenameThread::nul_in_first_line_fails_without_writing()
{
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    // The length is given because the array would otherwise end at the NUL and the file would hold
    // just "ab". The six bytes are a, b, NUL, c, d and the line break. A file name cannot hold a
    // NUL, and the test expects a failure, not a name cut short at "ab".
    const QString file = write_test_file(QDir(src).filePath(QStringLiteral("a.txt")), QByteArray("ab\0cd\n", 6));

    const Run run({file}, out);
    QCOMPARE(run.items.first().status, FAILED);
    QCOMPARE(run.items.first().first_line, QStringLiteral("无法读取"));
    QCOMPARE(entries(out), QStringList());
}

void TestRenameThread::long_title_gets_a_name_that_fits()
{
    if (running_under_wine())
        QSKIP("Wine stores names on the host's file system, which cuts them at 255 bytes");
    // 150 Chinese characters are 450 bytes of UTF-8, more than one name may hold on most file
    // systems; the second copy needs "_1" as well.
    QString title;
    // Consecutive characters, all different, so a name that begins like the title is really its
    // beginning and not some other stretch of it.
    for (int i = 0; i < 150; ++i)
        title.append(QChar(static_cast<char16_t>(0x4E00 + i)));
    const QByteArray bytes = title.toUtf8() + "\nbody";
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    const QString a = write_test_file(QDir(src).filePath(QStringLiteral("a.txt")), bytes);
    const QString b = write_test_file(QDir(src).filePath(QStringLiteral("b.txt")), bytes);

    const Run run({a, b}, out);
    // The limit is asked of the output directory, so lengths are measured the way that file system
    // counts them and the test holds no fixed number of its own.
    const name_fitting::NameLimit limit = name_fitting::name_limit_for(out);
    QStringList names;
    for (const RenameResult& item : run.items) {
        QCOMPARE(item.status, SUCCESS);
        // The record keeps the whole title; only the name is shortened.
        QCOMPARE(item.first_line, title);
        QVERIFY2(name_fitting::name_length(item.new_name, limit) <= limit.max_length, qPrintable(item.new_name));
        QCOMPARE(contents(QDir(out).filePath(item.new_name)), bytes);
        names << item.new_name;
    }
    // Four characters are ".txt", and the six taken off the second name below are "_1.txt". With a
    // limit of 255 bytes, 251 remain beside the extension, room for 83 characters of three bytes.
    // The bound of 50 leaves a margin and still catches a title cut far too short.
    const QString first_base = names.at(0).chopped(4);
    QVERIFY2(title.startsWith(first_base) && first_base.size() > 50, qPrintable(names.at(0)));
    QVERIFY(names.at(0).endsWith(QStringLiteral(".txt")));
    QVERIFY2(names.at(1).endsWith(QStringLiteral("_1.txt")) && title.startsWith(names.at(1).chopped(6)),
             qPrintable(names.at(1)));
    // The entries come sorted by name, while the names were collected in list order.
    names.sort();
    QCOMPARE(entries(out), names);
}

// Two separate caps show here. The record holds 1000 characters and an ellipsis, 1001 in all, so a
// file without line breaks cannot swell it. The name takes 200 characters before the extension,
// 204 in all, and has no ellipsis.
void TestRenameThread::recorded_line_is_capped()
{
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    const QString file = write_test_file(QDir(src).filePath(QStringLiteral("a.txt")), QByteArray(5000, 'x'));

    const Run run({file}, out);
    const RenameResult& item = run.items.first();
    QCOMPARE(item.first_line, QString(1000, QLatin1Char('x')) + QChar(0x2026));
    QCOMPARE(item.new_name, QString(200, QLatin1Char('x')) + QStringLiteral(".txt"));
}

void TestRenameThread::interruption_stops_before_the_next_document_data()
{
    QTest::addColumn<bool>("by_stop");
    QTest::newRow("window closing") << false;
    QTest::newRow("stop asked for") << true;
}

// The total stays 2, the length of the list, while the counters add up to 1. Whoever reads the
// summary of a stopped run must not expect them to match. Both ways of asking,
// requestInterruption() and request_stop(), must give the same events and files.
void TestRenameThread::interruption_stops_before_the_next_document()
{
    QFETCH(bool, by_stop);
    // Asked to stop while handling the first document: that one is finished, the second untouched,
    // and the summary covers what was done.
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    const QString a = write_test_file(QDir(src).filePath(QStringLiteral("a.txt")), "标题甲");
    const QString b = write_test_file(QDir(src).filePath(QStringLiteral("b.txt")), "标题乙");

    const Run run({a, b}, out, 1, TransferMode::Copy, by_stop);
    QCOMPARE(run.events,
             QStringList({QStringLiteral("progress 1/2 a.txt"), QStringLiteral("item 1"), QStringLiteral("finished")}));
    QCOMPARE(run.stats.total, 2);
    QCOMPARE(run.stats.success, 1);
    QCOMPARE(run.stats.fail + run.stats.skip, 0);
    QCOMPARE(run.stats.results.size(), 1);
    QCOMPARE(entries(out), QStringList {QStringLiteral("标题甲.txt")});
    QCOMPARE(contents(QDir(out).filePath(QStringLiteral("标题甲.txt"))), QByteArray("标题甲"));
}

void TestRenameThread::move_mode_moves_and_journals_every_change()
{
    // Moved out of its folder, renamed in place inside the output directory, skipped: two changes.
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    const QString a = write_test_file(QDir(src).filePath(QStringLiteral("a.txt")), "标题甲\n正文");
    const QString b = write_test_file(QDir(out).filePath(QStringLiteral("b.txt")), "标题乙");
    // The blank line makes this document a skip, so it stays in its folder although the mode is to
    // move.
    const QString c = write_test_file(QDir(src).filePath(QStringLiteral("c.txt")), "\n");

    const Run run({a, b, c}, out, 0, TransferMode::Move);
    QCOMPARE(run.stats.success, 2);
    QCOMPARE(run.stats.skip, 1);
    QCOMPARE(entries(src), QStringList {QStringLiteral("c.txt")});
    // Sorted by character code: 乙 is U+4E59 and 甲 is U+7532, so the second document comes first.
    QCOMPARE(entries(out), QStringList({QStringLiteral("标题乙.txt"), QStringLiteral("标题甲.txt")}));
    QCOMPARE(contents(QDir(out).filePath(QStringLiteral("标题甲.txt"))), QByteArray("标题甲\n正文"));

    // Skipped documents leave no step, as nothing changed on disk that would have to be undone.
    // Steps keep the document's index in the list, so they can be matched to records even with
    // gaps between them.
    QCOMPARE(run.steps.size(), 2);
    QCOMPARE(run.steps.at(0).kind, JournalStep::Kind::Moved);
    QCOMPARE(run.steps.at(0).from, a);
    QCOMPARE(run.steps.at(0).to, QDir(out).filePath(QStringLiteral("标题甲.txt")));
    // Bytes, not characters: five Chinese characters of three bytes each and the line break make
    // 16.
    QCOMPARE(run.steps.at(0).after.size, qint64(QByteArray("标题甲\n正文").size()));
    QCOMPARE(run.steps.at(1).kind, JournalStep::Kind::Renamed);
    QCOMPARE(run.steps.at(1).index, 2);
    QCOMPARE(run.steps.at(1).from, b);

    // The default keeps today's copies, and a copy's step carries the hash of its bytes.
    const QString d = write_test_file(QDir(src).filePath(QStringLiteral("d.txt")), "标题丙");
    // The second run goes into the same output directory without a mode given. The source folder
    // then still holds d.txt, which shows that copying is the default.
    const Run copy_run({d}, out);
    QCOMPARE(entries(src), QStringList({QStringLiteral("c.txt"), QStringLiteral("d.txt")}));
    QCOMPARE(copy_run.steps.size(), 1);
    QCOMPARE(copy_run.steps.at(0).kind, JournalStep::Kind::Copied);
    QCOMPARE(copy_run.steps.at(0).after.sha256,
             QCryptographicHash::hash(QByteArray("标题丙"), QCryptographicHash::Sha256));
}

#ifndef Q_OS_WIN
// Symbolic links need a privilege on Windows; there this case is left to POSIX systems.
void TestRenameThread::dangling_link_at_the_new_name_counts_as_taken()
{
    // The no-replace rename never follows a link at its target, so neither may the probe.
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    const QString link = QDir(out).filePath(QStringLiteral("标题.txt"));
    // The link exists but its target does not. QFile::exists() follows links and would answer
    // false here, which would make the name look free.
    QVERIFY(::symlink("nowhere", QFile::encodeName(link).constData()) == 0);
    const QString file = write_test_file(QDir(src).filePath(QStringLiteral("a.txt")), "标题");

    const Run run({file}, out);
    QCOMPARE(run.items.first().status, SUCCESS);
    QCOMPARE(run.items.first().new_name, QStringLiteral("标题_1.txt"));
    // The link is still a link, so it was neither replaced nor written through.
    QCOMPARE(QFile::symLinkTarget(link).isEmpty(), false);
    QCOMPARE(contents(QDir(out).filePath(QStringLiteral("标题_1.txt"))), QByteArray("标题"));
}
#endif

void TestRenameThread::name_taken_while_its_group_waits_goes_to_the_next_free_one()
{
    // Copies are written at once but take their names together later. A file that appears under
    // a waiting copy's name meanwhile keeps its bytes; that copy takes the next name free of the
    // file and of the names the group holds, the others land as chosen, and no temporary stays.
    const QString src = make_dir(QStringLiteral("src"));
    const QString out = make_dir(QStringLiteral("out"));
    QStringList files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        files << write_test_file(QDir(src).filePath(QLatin1String(name)), QByteArray("标题\n") + name);
    const QString first_target = QDir(out).filePath(QStringLiteral("标题.txt"));

    // Built by hand, as Run does not listen to reading_started, the moment this test needs. The
    // lambdas below write to local variables from the worker's thread, so these are read only
    // after wait() has returned.
    RenameThread worker(files, out);
    QList<RenameResult> items;
    QList<JournalStep> steps;
    QObject::connect(
        &worker,
        &RenameThread::reading_started,
        &worker,
        [&](int current, int, const QString&) {
            // When the second document is about to be read, the first copy is written and has
            // chosen 标题.txt but does not hold it yet. The direct connection stops the worker in
            // its emit while the other file is put there, so the clash happens on each run and not
            // by chance.
            if (current == 2)
                write_test_file(first_target, "someone else's");
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker,
        &RenameThread::item_completed,
        &worker,
        [&](const RenameResult& r) { items << r; },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &RenameThread::journal_step, &worker, [&](const JournalStep& s) { steps << s; }, Qt::DirectConnection);
    worker.start();
    // Bounded, so a worker that gets stuck over the clash fails the test instead of blocking it.
    QVERIFY(worker.wait(30000));

    QCOMPARE(items.size(), 3);
    for (const RenameResult& item : items)
        QCOMPARE(item.status, SUCCESS);
    // The names the waiting copies chose stay theirs, whatever became of the first.
    QCOMPARE(items.at(0).new_name, QStringLiteral("标题_3.txt"));
    // b.txt and c.txt chose _1 and _2 while 标题.txt was promised to a.txt. When a.txt loses that
    // name, _1 and _2 are held by the group, so the next free number for it is 3.
    QCOMPARE(items.at(1).new_name, QStringLiteral("标题_1.txt"));
    QCOMPARE(items.at(2).new_name, QStringLiteral("标题_2.txt"));
    // The full listing includes hidden files, so it also shows that the temporaries are gone.
    QCOMPARE(entries(out),
             QStringList({QStringLiteral("标题.txt"),
                          QStringLiteral("标题_1.txt"),
                          QStringLiteral("标题_2.txt"),
                          QStringLiteral("标题_3.txt")}));
    QCOMPARE(contents(first_target), QByteArray("someone else's"));
    QCOMPARE(contents(QDir(out).filePath(QStringLiteral("标题_3.txt"))), QByteArray("标题\na.txt"));
    QCOMPARE(contents(QDir(out).filePath(QStringLiteral("标题_2.txt"))), QByteArray("标题\nc.txt"));

    // What landed is journalled where it landed, with the fingerprint the copy has on disk.
    QCOMPARE(steps.size(), 3);
    QCOMPARE(steps.at(0).to, QDir(out).filePath(QStringLiteral("标题_3.txt")));
    // The fingerprints are taken again from the files after the run and compared by size,
    // modification time and hash. A step filled in from the source document, or before the last
    // change to the copy, would differ in the time even where the bytes agree.
    for (const JournalStep& step : steps) {
        const std::optional<FileFingerprint> now = take_fingerprint(step.to, true);
        QVERIFY(now);
        QCOMPARE(step.after.size, now->size);
        QCOMPARE(step.after.modified_ms, now->modified_ms);
        QCOMPARE(step.after.sha256, now->sha256);
    }
}

// The worker needs no widgets, so a core application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestRenameThread)
#include "test_rename_thread.moc"
