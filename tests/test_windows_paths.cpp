#include "worker/file_ops.h"

#include <QDir>
#include <QtTest>

// Win32 calls made directly take paths in the extended-length form.
class TestWindowsPaths : public QObject
{
    Q_OBJECT

private slots:
    void long_path_form_data();
    void long_path_form();
};

void TestWindowsPaths::long_path_form_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("drive") << QStringLiteral("C:/data/a.txt") << QStringLiteral("\\\\?\\C:\\data\\a.txt");
    QTest::newRow("dots cleaned") << QStringLiteral("C:/data/./x/../a.txt")
                                  << QStringLiteral("\\\\?\\C:\\data\\a.txt");
    QTest::newRow("backslashes") << QStringLiteral("C:\\data\\报告.txt") << QStringLiteral("\\\\?\\C:\\data\\报告.txt");
    QTest::newRow("share") << QStringLiteral("//server/share/a.txt") << QStringLiteral("\\\\?\\UNC\\server\\share\\a.txt");
    QTest::newRow("already long") << QStringLiteral("\\\\?\\C:\\data\\a.txt")
                                  << QStringLiteral("\\\\?\\C:\\data\\a.txt");
}

void TestWindowsPaths::long_path_form()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(file_ops::long_path_form(path), expected);
}

QTEST_GUILESS_MAIN(TestWindowsPaths)
#include "test_windows_paths.moc"
