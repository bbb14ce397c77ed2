/*
 * Checks the path rules as plain text conversions, then runs RenameThread over real files to see
 * that they hold in practice. The data slots feed path_rules::long_path_form and
 * path_rules::same_path one row at a time. The other two tests each build a temporary directory,
 * run the worker through records_of_run, and compare both the returned records and the names left
 * on the disk.
 */
#include "base/path_rules.h"
#include "tests/support/test_files.h"
#include "tests/support/worker_records.h"
#include "worker/rename_thread.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

#include <windows.h>

// Win32 calls made directly take paths in the extended-length form.
class TestWindowsPaths : public QObject
{
    Q_OBJECT

private slots:
    void long_path_form_data();
    void long_path_form();
    void same_path_data();
    void same_path();
    void document_in_place_under_either_separator();
    void copies_a_document_named_like_a_device();
};

void TestWindowsPaths::long_path_form_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("drive") << QStringLiteral("C:/data/a.txt") << QStringLiteral("\\\\?\\C:\\data\\a.txt");
    // The "." is dropped and "x/.." cancels out, leaving C:\data\a.txt. The result must hold no
    // dots, because Windows does not resolve them in a path that starts with \\?\.
    QTest::newRow("dots cleaned") << QStringLiteral("C:/data/./x/../a.txt") << QStringLiteral("\\\\?\\C:\\data\\a.txt");
    QTest::newRow("backslashes") << QStringLiteral("C:\\data\\报告.txt") << QStringLiteral("\\\\?\\C:\\data\\报告.txt");
    // A path without a drive takes that of the process's current directory: run from D:/build,
    // left(2) is "D:" and the expected form is \\?\D:\data\a.txt.
    QTest::newRow("rooted on the current drive")
        << QStringLiteral("/data/a.txt")
        << QStringLiteral("\\\\?\\") + QDir::currentPath().left(2) + QStringLiteral("\\data\\a.txt");
    QTest::newRow("share") << QStringLiteral("//server/share/a.txt")
                           << QStringLiteral("\\\\?\\UNC\\server\\share\\a.txt");
    // The conversion must leave its own result alone, so that a path can pass through it twice
    // without gaining a second prefix.
    QTest::newRow("already long") << QStringLiteral("\\\\?\\C:\\data\\a.txt")
                                  << QStringLiteral("\\\\?\\C:\\data\\a.txt");
}

void TestWindowsPaths::long_path_form()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(path_rules::long_path_form(path), expected);
}

void TestWindowsPaths::same_path_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("identical") << QStringLiteral("C:/d/a.txt") << QStringLiteral("C:/d/a.txt") << true;
    QTest::newRow("other separators") << QStringLiteral("C:/d/a.txt") << QStringLiteral("C:\\d\\a.txt") << true;
    QTest::newRow("profile then /Documents")
        << QStringLiteral("C:\\Users\\u/Documents") << QStringLiteral("C:/Users/u/Documents") << true;
    // Separator direction is the one difference these rows forgive. A doubled separator, another
    // letter case or a trailing separator makes the paths differ, even where Windows would open
    // the same file.
    QTest::newRow("doubled separator") << QStringLiteral("C:/d//a.txt") << QStringLiteral("C:/d/a.txt") << false;
    QTest::newRow("letter case") << QStringLiteral("C:/D/a.txt") << QStringLiteral("C:/d/a.txt") << false;
    QTest::newRow("trailing separator") << QStringLiteral("C:/d/") << QStringLiteral("C:/d") << false;
}

void TestWindowsPaths::same_path()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(path_rules::same_path(a, b), same);
}

// Qt's choosers give "C:/dir/a.txt"; the default output directory is written with backslashes.
// A document already in that directory is renamed in place (or left as it is), never copied.
void TestWindowsPaths::document_in_place_under_either_separator()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = QDir::toNativeSeparators(dir.path());
    const QString named = write_test_file(dir.filePath(QStringLiteral("标题.txt")), "标题");
    const QString other = write_test_file(dir.filePath(QStringLiteral("x.txt")), "新名");

    RenameThread worker({named, other}, out);
    const QList<RenameResult> records = records_of_run(worker);

    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).status, rename_status::SKIPPED);
    QCOMPARE(records.at(0).reason, QStringLiteral("文件名已相同"));
    QCOMPARE(records.at(1).status, rename_status::SUCCESS);
    QCOMPARE(records.at(1).new_name, QStringLiteral("新名.txt"));
    // The full listing shows that x.txt is gone and that no extra copy was added. 新 (U+65B0) sorts
    // before 标 (U+6807), hence the expected order.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("新名.txt"), QStringLiteral("标题.txt")}));
}

// A document named like a device ("con.txt", made through the extended-length form, as files
// from other systems arrive): Qt's own permission lookup by name reaches the device and answered
// no permissions at all, so its copy failed at its last step.
void TestWindowsPaths::copies_a_document_named_like_a_device()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString source = dir.filePath(QStringLiteral("con.txt"));
    const std::wstring raw = path_rules::long_path_form(source).toStdWString();
    // Without the prefix, Win32 can take con.txt for the console. The share mode of 0 keeps others
    // from opening the file while this handle is open, so it must be closed before the worker
    // runs.
    HANDLE file = CreateFileW(raw.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(file != INVALID_HANDLE_VALUE);
    const QByteArray bytes = QStringLiteral("标题\n").toUtf8();
    DWORD written = 0;
    QVERIFY(WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(file);

    RenameThread worker({source}, dir.filePath(QStringLiteral("out")));
    const QList<RenameResult> records = records_of_run(worker);
    // Deleted ahead of the checks, since a failing QCOMPARE returns from the test at once and
    // would leave the file behind.
    DeleteFileW(raw.c_str()); // QTemporaryDir cannot remove a device name
    QCOMPARE(records.size(), 1);
    QVERIFY2(records.at(0).success, qPrintable(records.at(0).reason));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files),
             QStringList {QStringLiteral("标题.txt")});
}

QTEST_GUILESS_MAIN(TestWindowsPaths)
#include "test_windows_paths.moc"
