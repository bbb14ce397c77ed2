/*
 * Hands lists of paths to the application window and compares its file list and count label with
 * what should be queued. Each data row names its given and queued files relative to one folder,
 * which the test rebuilds for every row. The given names reach the window as they are and resolve
 * through the working directory, while the queued ones are made absolute before the comparison.
 */
#include "app/document_renamer_app.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

// Documents handed to the window outside its choosers: the command line of the desktop entry.
class TestOpenPaths : public QObject
{
    Q_OBJECT

private slots:
    void add_paths_data();
    void add_paths();
};

void TestOpenPaths::add_paths_data()
{
    // Paths relative to a folder holding a.txt, b.pdf, notes.xlsx and sub/ (c.docx, d.doc, e.png).
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("queued");

    QTest::newRow("files in the order given") << QStringList {QStringLiteral("b.pdf"), QStringLiteral("a.txt")}
                                              << QStringList {QStringLiteral("b.pdf"), QStringLiteral("a.txt")};
    QTest::newRow("any file, as the chooser's all-files filter allows")
        << QStringList {QStringLiteral("notes.xlsx")} << QStringList {QStringLiteral("notes.xlsx")};
    // Inside a folder the extension decides, so sub/e.png is left out, although notes.xlsx is
    // accepted when it is named directly.
    QTest::newRow("a folder gives its supported documents")
        << QStringList {QStringLiteral("sub")}
        << QStringList {QStringLiteral("sub/c.docx"), QStringLiteral("sub/d.doc")};
    QTest::newRow("a folder with a trailing slash")
        << QStringList {QStringLiteral("sub/")}
        << QStringList {QStringLiteral("sub/c.docx"), QStringLiteral("sub/d.doc")};
    // Two spellings of one file count as a duplicate, so a.txt and ./a.txt give one entry, and the
    // repeated folder adds its two documents once.
    QTest::newRow("duplicates are listed once")
        << QStringList {QStringLiteral("a.txt"),
                        QStringLiteral("./a.txt"),
                        QStringLiteral("sub"),
                        QStringLiteral("sub")}
        << QStringList {QStringLiteral("a.txt"), QStringLiteral("sub/c.docx"), QStringLiteral("sub/d.doc")};
    QTest::newRow("missing paths and options are passed over")
        << QStringList {QStringLiteral("gone.txt"), QStringLiteral("--verbose"), QStringLiteral("a.txt")}
        << QStringList {QStringLiteral("a.txt")};
    QTest::newRow("nothing given") << QStringList {} << QStringList {};
}

void TestOpenPaths::add_paths()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, queued);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("sub")));
    for (const char* name : {"a.txt", "b.pdf", "notes.xlsx", "sub/c.docx", "sub/d.doc", "sub/e.png"})
        write_test_file(root.filePath(QString::fromLatin1(name)), "x");

    // The working directory belongs to the whole process. It is put back before any comparison,
    // because a failing QCOMPARE leaves the function at once and would strand later rows in a
    // deleted folder.
    const QString saved_cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    DocumentRenamerApp window;
    window.add_paths(given);
    QDir::setCurrent(saved_cwd);

    QStringList expected;
    for (const QString& name : queued)
        expected << root.filePath(name);
    QStringList listed = window.file_list();
    // A folder's documents come in the directory's own order.
    if (given.contains(QStringLiteral("sub")) || given.contains(QStringLiteral("sub/"))) {
        // Both sides are sorted only for folder rows; the other rows still check that the given
        // order is kept.
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
    }
    QCOMPARE(listed, expected);
    // The label counts queued entries, not given paths: the duplicates row hands over four and
    // expects 3.
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("file_count_label"))->text(),
             QStringLiteral("已添加: %1 个文件").arg(queued.size()));
}

QTEST_MAIN(TestOpenPaths)
#include "test_open_paths.moc"
