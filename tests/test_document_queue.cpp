/*
 * Exercises the queue of document paths: adding without repeats, removing by row, sorting,
 * scanning folders, and following files as journal steps rename, move or copy them and as undo
 * takes those steps back. Most tests build a queue from short made-up paths, change it, compare
 * paths() with the expected order, then call check_index, which probes whether membership still
 * agrees with the list. Only the folder scans create real files, in a temporary directory. Tables
 * in the _data functions feed the tests of the same name, one run per row.
 */
#include "app/document_queue.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// Lets a SortKey be a column type in the sort table, since Qt Test stores cells by meta-type; the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(DocumentQueue::SortKey)

namespace {

// "/a /b" as {"/a", "/b"}; the paths are only texts here, nothing is looked up on disk.
QStringList paths(const char* spaced)
{
    // Skipping empty parts makes paths("") an empty list; otherwise it would hold one empty
    // string. A path containing a space cannot be written this way, and Latin-1 rules out names
    // such as 通知.
    return QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

JournalStep step(JournalStep::Kind kind, const QString& from, const QString& to)
{
    JournalStep made;
    made.kind = kind;
    made.from = from;
    made.to = to;
    return made;
}

JournalStep renamed(const char* from, const char* to)
{
    return step(JournalStep::Kind::Renamed, QString::fromLatin1(from), QString::fromLatin1(to));
}

JournalStep moved(const char* from, const char* to)
{
    return step(JournalStep::Kind::Moved, QString::fromLatin1(from), QString::fromLatin1(to));
}

JournalStep copied(const char* from, const char* to)
{
    return step(JournalStep::Kind::Copied, QString::fromLatin1(from), QString::fromLatin1(to));
}

// Every listed path is known to the queue's index and nothing else is: a stale index would take
// a path twice or refuse one that has left.
void check_index(DocumentQueue& queue, const QStringList& gone)
{
    for (const QString& path : queue.paths())
        QVERIFY2(queue.contains(path), qPrintable(path));
    // A path given as gone may be listed again, or never have left, so callers can pass every path
    // they started with; those still listed are skipped.
    for (const QString& path : gone) {
        if (!queue.paths().contains(path))
            QVERIFY2(!queue.contains(path), qPrintable(path));
    }
    // Adding the whole list again must find each path known. On a failure the macro returns from
    // this helper only: the calling test is marked failed but runs on.
    QVERIFY(queue.add(queue.paths()).added.isEmpty());
}

} // namespace

class TestDocumentQueue : public QObject
{
    Q_OBJECT

private slots:
    void add_data();
    void add();
    void is_queued_kind_data();
    void is_queued_kind();
    void documents_in_takes_top_level_documents_only();
    void remove_rows_data();
    void remove_rows();
    void clear_forgets_every_path();
    void follow_data();
    void follow();
    void documents_in_with_subfolders();
    void sort_data();
    void sort();
    void queue_order_survives_changes();
};

void TestDocumentQueue::add_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("duplicates");

    QTest::newRow("order given kept") << paths("") << paths("/c /a /b") << paths("/c /a /b") << paths("/c /a /b")
                                      << paths("");
    // The first /a is added and the two later ones are both reported, so duplicates has one entry
    // per repeat.
    QTest::newRow("twice in one add") << paths("") << paths("/a /b /a /a") << paths("/a /b") << paths("/a /b")
                                      << paths("/a /a");
    QTest::newRow("listed already") << paths("/a /b") << paths("/c /b /a") << paths("/a /b /c") << paths("/c")
                                    << paths("/b /a");
    QTest::newRow("new ones appended after the list")
        << paths("/z") << paths("/y /x") << paths("/z /y /x") << paths("/y /x") << paths("");
    QTest::newRow("same name in another folder")
        << paths("/d1/a.txt") << paths("/d2/a.txt") << paths("/d1/a.txt /d2/a.txt") << paths("/d2/a.txt") << paths("");
#ifdef Q_OS_WIN
    // Windows names one file in many ways; spellings of one path are one entry (the file-identity
    // cases are in test_windows_paths).
    QTest::newRow("one path however written") << paths("/d/a.txt") << paths("/d//a.txt /D/a.txt") << paths("/d/a.txt")
                                              << paths("") << paths("/d//a.txt /D/a.txt");
#else
    // As the worker compares them: a path is not resolved, so another spelling is another entry.
    QTest::newRow("compared as written") << paths("/d/a.txt") << paths("/d//a.txt /D/a.txt")
                                         << paths("/d/a.txt /d//a.txt /D/a.txt") << paths("/d//a.txt /D/a.txt")
                                         << paths("");
#endif
    QTest::newRow("nothing given") << paths("/a") << paths("") << paths("/a") << paths("") << paths("");
}

void TestDocumentQueue::add()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, given);
    QFETCH(QStringList, queued);
    QFETCH(QStringList, added);
    QFETCH(QStringList, duplicates);

    DocumentQueue queue;
    QCOMPARE(queue.add(listed).added, listed);
    const DocumentQueue::Added outcome = queue.add(given);
    QCOMPARE(outcome.added, added);
    QCOMPARE(outcome.duplicates, duplicates);
    QCOMPARE(queue.paths(), queued);
    QCOMPARE(queue.size(), queued.size());
    check_index(queue, {});
}

// No file is made for these paths, so the answer has to come from the text of the name.
void TestDocumentQueue::is_queued_kind_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("queued");

    QTest::newRow("txt") << QStringLiteral("/d/a.txt") << true;
    QTest::newRow("pdf, capitals") << QStringLiteral("/d/A.PDF") << true;
    QTest::newRow("docx, mixed case") << QStringLiteral("/d/b.Docx") << true;
    QTest::newRow("doc") << QStringLiteral("d.doc") << true;
    QTest::newRow("wps") << QStringLiteral("/d/通知.wps") << true;
    QTest::newRow("ofd, capitals") << QStringLiteral("/d/发票.OFD") << true;
    QTest::newRow("rtf") << QStringLiteral("/d/export.rtf") << true;
    QTest::newRow("odt") << QStringLiteral("/d/minutes.odt") << true;
    QTest::newRow("html is read only as what a Word name holds") << QStringLiteral("/d/page.html") << false;
    QTest::newRow("spreadsheet") << QStringLiteral("/d/c.xlsx") << false;
    QTest::newRow("last extension counts") << QStringLiteral("/d/notes.txt.zip") << false;
    QTest::newRow("no extension") << QStringLiteral("/d/noext") << false;
    QTest::newRow("a name that is only an extension") << QStringLiteral("/d/.txt") << false;
    QTest::newRow("the folder's extension does not count") << QStringLiteral("/d.pdf/notes") << false;
}

void TestDocumentQueue::is_queued_kind()
{
    QFETCH(QString, path);
    QFETCH(bool, queued);
    QCOMPARE(DocumentQueue::is_queued_kind(path), queued);
}

void TestDocumentQueue::documents_in_takes_top_level_documents_only()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    for (const char* name : {"a.txt", "B.PDF", "c.xlsx", "noext"})
        write_test_file(folder.filePath(QString::fromLatin1(name)), "x");
    // A folder named like a document is not one, and what it holds is not scanned.
    QVERIFY(folder.mkpath(QStringLiteral("d.doc")));
    write_test_file(folder.filePath(QStringLiteral("d.doc/e.txt")), "x");

    QStringList found = DocumentQueue::documents_in(dir.path());
    // The order of the scan is not under test, so it is sorted; QString puts capitals before small
    // letters, hence B.PDF before a.txt.
    std::sort(found.begin(), found.end());
    QCOMPARE(found, QStringList({folder.filePath(QStringLiteral("B.PDF")), folder.filePath(QStringLiteral("a.txt"))}));

    QVERIFY(DocumentQueue::documents_in(folder.filePath(QStringLiteral("missing"))).isEmpty());
}

void TestDocumentQueue::remove_rows_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("one") << QList<int> {1} << paths("/a /c /d");
    // Rows count from 0 in the list /a /b /c /d as it stood before the call: {3, 0} drops /d and
    // /a whichever is taken first.
    QTest::newRow("several, in any order") << QList<int> {3, 0} << paths("/b /c");
    // Row 2 is /c. Taking it out twice, one after the other, would also cost /d, which has moved
    // up to row 2.
    QTest::newRow("a row given twice") << QList<int> {2, 2} << paths("/a /b /d");
    QTest::newRow("rows outside the list passed over") << QList<int> {-1, 4, 1} << paths("/a /c /d");
    QTest::newRow("all") << QList<int> {0, 1, 2, 3} << paths("");
    QTest::newRow("none") << QList<int> {} << paths("/a /b /c /d");
}

void TestDocumentQueue::remove_rows()
{
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, kept);

    const QStringList listed = paths("/a /b /c /d");
    DocumentQueue queue;
    queue.add(listed);
    queue.remove_rows(rows);
    QCOMPARE(queue.paths(), kept);
    check_index(queue, listed);

    // The rows the index keeps are the rows as they are now: each kept entry follows its file in place.
    QStringList followed;
    for (const QString& path : kept) {
        followed << path + QStringLiteral(".new");
        // follow finds the entry by its path, so a row number left over from before the removal
        // would rename the wrong entry or none.
        queue.follow(step(JournalStep::Kind::Renamed, path, followed.last()));
    }
    QCOMPARE(queue.paths(), followed);

    // What was removed can be queued again.
    QStringList removed;
    for (const QString& path : listed) {
        if (!kept.contains(path))
            removed << path;
    }
    QCOMPARE(queue.add(removed).added, removed);
}

void TestDocumentQueue::clear_forgets_every_path()
{
    DocumentQueue queue;
    queue.add(paths("/a /b"));
    queue.clear();
    QVERIFY(queue.isEmpty());
    QVERIFY(!queue.contains(QStringLiteral("/a")));
    // A step for a forgotten path must not bring an entry back, which a leftover index row could
    // do.
    queue.follow(renamed("/a", "/x"));
    QVERIFY(queue.isEmpty());
    QCOMPARE(queue.add(paths("/b /a")).added, paths("/b /a"));
}

void TestDocumentQueue::follow_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QList<JournalStep>>("steps");
    QTest::addColumn<bool>("back"); // the steps are taken back by undo, in the order given
    QTest::addColumn<QStringList>("followed");

    QTest::newRow("renamed in place") << paths("/a /b") << QList<JournalStep> {renamed("/a", "/x")} << false
                                      << paths("/x /b");
    QTest::newRow("moved to the output folder")
        << paths("/a") << QList<JournalStep> {moved("/a", "/out/A")} << false << paths("/out/A");
    QTest::newRow("copied: the original stays")
        << paths("/a") << QList<JournalStep> {copied("/a", "/out/A")} << false << paths("/a");
    // The second step finds the entry only if the first has made it known as /b: /a becomes /b,
    // then /z, still in row 0.
    QTest::newRow("a chain in one run") << paths("/a /c")
                                        << QList<JournalStep> {renamed("/a", "/b"), renamed("/b", "/z")} << false
                                        << paths("/z /c");
    // Following would list /x twice, so the entry keeps /a although the step has moved the file
    // away.
    QTest::newRow("new path listed already: left")
        << paths("/a /x") << QList<JournalStep> {renamed("/a", "/x")} << false << paths("/a /x");
    // Once /a has become /x the path /a is free, so /b may take it; each entry keeps its row,
    // giving /x /a.
    QTest::newRow("a freed path taken by a later step")
        << paths("/a /b") << QList<JournalStep> {renamed("/a", "/x"), renamed("/b", "/a")} << false << paths("/x /a");
    QTest::newRow("not listed (cleared during the run)")
        << paths("/c") << QList<JournalStep> {renamed("/a", "/x")} << false << paths("/c");

    // A step keeps the direction it was done in; when taken back, the entry is looked up by the
    // step's to and returns to its from.
    QTest::newRow("undo: renamed back") << paths("/x /b") << QList<JournalStep> {renamed("/a", "/x")} << true
                                        << paths("/a /b");
    QTest::newRow("undo: moved back") << paths("/out/A") << QList<JournalStep> {moved("/a", "/out/A")} << true
                                      << paths("/a");
    QTest::newRow("undo: a copy removed leaves the list")
        << paths("/a") << QList<JournalStep> {copied("/a", "/out/A")} << true << paths("/a");
    // Undo takes the last change back first.
    QTest::newRow("undo: a chain") << paths("/z /c") << QList<JournalStep> {renamed("/b", "/z"), renamed("/a", "/b")}
                                   << true << paths("/a /c");
    QTest::newRow("undo: old path queued again meanwhile: left")
        << paths("/x /a") << QList<JournalStep> {renamed("/a", "/x")} << true << paths("/x /a");
}

void TestDocumentQueue::follow()
{
    QFETCH(QStringList, listed);
    QFETCH(QList<JournalStep>, steps);
    QFETCH(bool, back);
    QFETCH(QStringList, followed);

    DocumentQueue queue;
    queue.add(listed);
    // Collects the path each step leaves behind: to when undoing, from otherwise. Some may still
    // be listed, as /a is after a copy or once /b has been renamed to it; check_index passes those
    // over.
    QStringList left;
    for (const JournalStep& each : steps) {
        if (back) {
            queue.follow_back(each);
            left << each.to;
        } else {
            queue.follow(each);
            left << each.from;
        }
    }
    QCOMPARE(queue.paths(), followed);
    check_index(queue, left);
}

void TestDocumentQueue::documents_in_with_subfolders()
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    // d.doc is a folder here: its content counts in a scan with sub-folders, but the folder itself
    // must not be listed as a document.
    QVERIFY(folder.mkpath(QStringLiteral("sub/deeper")) && folder.mkpath(QStringLiteral("d.doc")));
    const QString top = write_test_file(folder.filePath(QStringLiteral("top.txt")), "x");
    const QString inner = write_test_file(folder.filePath(QStringLiteral("sub/inner.pdf")), "x");
    const QString deep = write_test_file(folder.filePath(QStringLiteral("sub/deeper/deep.docx")), "x");
    const QString in_named = write_test_file(folder.filePath(QStringLiteral("d.doc/e.txt")), "x");
    write_test_file(folder.filePath(QStringLiteral("sub/other.xlsx")), "x");
#ifndef Q_OS_WIN
    // A link back up is not followed: the scan ends.
    QVERIFY(QFile::link(dir.path(), folder.filePath(QStringLiteral("sub/up"))));
#endif

    QCOMPARE(DocumentQueue::documents_in(dir.path()), QStringList {top});
    const QStringList found = DocumentQueue::documents_in(dir.path(), true);
    // These are top, inner, deep and in_named; neither the spreadsheet nor the folder d.doc is
    // among them. Where the link exists, following it would list files again under sub/up.
    QCOMPARE(found.size(), 4);
    // A folder's own documents first, then each sub-folder's, the deeper ones after their parent's.
    QCOMPARE(found.first(), top);
    QVERIFY(found.contains(in_named));
    QVERIFY(found.indexOf(inner) < found.indexOf(deep));
    // Paths are composed as the top-level scan composes them.
    QCOMPARE(deep, dir.path() + QStringLiteral("/sub/deeper/deep.docx"));
}

void TestDocumentQueue::sort_data()
{
    QTest::addColumn<DocumentQueue::SortKey>("key");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("sorted");

    // T9 precedes t10 because 9 is less than 10, and t010 counts as 10 too. The names that tie
    // then go by folder: /a, /b, /c.
    QTest::newRow("name: digits as numbers, case aside, then folder")
        << DocumentQueue::SortKey::Name << paths("/b/t10.txt /a/T9.txt /b/t1.pdf /a/t10.txt /c/t010.txt")
        << paths("/b/t1.pdf /a/T9.txt /a/t10.txt /b/t10.txt /c/t010.txt");
    // The types run docx, pdf, txt. TXT and txt are one type, so w.TXT comes before x.txt by name.
    QTest::newRow("type, then name") << DocumentQueue::SortKey::Type << paths("/b/x.txt /a/y.pdf /c/z.docx /a/w.TXT")
                                     << paths("/c/z.docx /a/y.pdf /a/w.TXT /b/x.txt");
    // Digits in folder names count as numbers too, so /a2 comes before /a10, which plain text
    // order would reverse.
    QTest::newRow("folder, then name") << DocumentQueue::SortKey::Folder
                                       << paths("/b/a.txt /a10/b.txt /a2/c.txt /a2/a.txt")
                                       << paths("/a2/a.txt /a2/c.txt /a10/b.txt /b/a.txt");
    // The test sorts by name first, giving /a /b /c, so getting /c /a /b back shows that the queue
    // remembers the order added.
    QTest::newRow("queue order is the order added")
        << DocumentQueue::SortKey::QueueOrder << paths("/c /a /b") << paths("/c /a /b");
}

void TestDocumentQueue::sort()
{
    QFETCH(DocumentQueue::SortKey, key);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, sorted);
    DocumentQueue queue;
    queue.add(listed);
    // From another order, so that nothing passes for being left as it was.
    queue.sort(key == DocumentQueue::SortKey::Name ? DocumentQueue::SortKey::Type : DocumentQueue::SortKey::Name);
    queue.sort(key);
    QCOMPARE(queue.paths(), sorted);
    check_index(queue, {});
}

void TestDocumentQueue::queue_order_survives_changes()
{
    DocumentQueue queue;
    queue.add(paths("/d/c.txt /d/a.txt /d/b.txt"));
    queue.sort(DocumentQueue::SortKey::Name);
    QCOMPARE(queue.paths(), paths("/d/a.txt /d/b.txt /d/c.txt"));
    // A renamed document keeps its place in the order it was added in; a removed one leaves it.
    queue.follow(renamed("/d/a.txt", "/d/z.txt"));
    // Rows count in the order shown, now /d/z.txt /d/b.txt /d/c.txt, so row 1 is /d/b.txt; in the
    // order added it would be the renamed document.
    queue.remove_rows({1});
    // Neither the rename nor this add sorts again: z.txt stays in front of c.txt, and e.txt goes
    // to the end.
    queue.add(paths("/d/e.txt"));
    QCOMPARE(queue.paths(), paths("/d/z.txt /d/c.txt /d/e.txt"));
    queue.sort(DocumentQueue::SortKey::QueueOrder);
    QCOMPARE(queue.paths(), paths("/d/c.txt /d/z.txt /d/e.txt"));
    check_index(queue, paths("/d/a.txt /d/b.txt"));
    // Clearing must drop the remembered order along with the entries, so that the next documents
    // start a new one.
    queue.clear();
    queue.add(paths("/d/y.txt /d/x.txt"));
    queue.sort(DocumentQueue::SortKey::QueueOrder);
    QCOMPARE(queue.paths(), paths("/d/y.txt /d/x.txt"));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestDocumentQueue)
#include "test_document_queue.moc"
