// The system's words for an error, with Chinese ones before them for the errors people meet most.
#include "base/failure.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// One body runs over a table of error codes, and the table depends on the platform the test is
// built for.
class TestSystemText : public QObject
{
    Q_OBJECT

private slots:
    void common_errors_are_worded_in_chinese_data();
    void common_errors_are_worded_in_chinese();
};

// Windows rows use the ERROR_ codes of windows.h, the others use errno values. Several codes may
// share one wording: EACCES and EPERM both mean to the user that access is missing.
void TestSystemText::common_errors_are_worded_in_chinese_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words"); // empty: the system's text alone
#ifdef Q_OS_WIN
    QTest::newRow("not found") << int(ERROR_FILE_NOT_FOUND) << QStringLiteral("找不到文件或文件夹");
    QTest::newRow("folder not found") << int(ERROR_PATH_NOT_FOUND) << QStringLiteral("找不到文件或文件夹");
    QTest::newRow("permission denied") << int(ERROR_ACCESS_DENIED) << QStringLiteral("没有访问权限");
    QTest::newRow("no space") << int(ERROR_DISK_FULL) << QStringLiteral("磁盘空间不足");
    QTest::newRow("read-only") << int(ERROR_WRITE_PROTECT) << QStringLiteral("磁盘为只读");
    QTest::newRow("name too long") << int(ERROR_FILENAME_EXCED_RANGE) << QStringLiteral("文件名或路径过长");
    QTest::newRow("in use") << int(ERROR_SHARING_VIOLATION) << QStringLiteral("文件正被其他程序使用");
    QTest::newRow("locked") << int(ERROR_LOCK_VIOLATION) << QStringLiteral("文件正被其他程序使用");
    QTest::newRow("anything else") << int(ERROR_INVALID_FUNCTION) << QString();
#else
    QTest::newRow("not found") << ENOENT << QStringLiteral("找不到文件或文件夹");
    QTest::newRow("permission denied") << EACCES << QStringLiteral("没有访问权限");
    QTest::newRow("not permitted") << EPERM << QStringLiteral("没有访问权限");
    QTest::newRow("no space") << ENOSPC << QStringLiteral("磁盘空间不足");
    QTest::newRow("quota") << EDQUOT << QStringLiteral("磁盘空间不足");
    QTest::newRow("read-only") << EROFS << QStringLiteral("磁盘为只读");
    QTest::newRow("name too long") << ENAMETOOLONG << QStringLiteral("文件名或路径过长");
    QTest::newRow("in use") << ETXTBSY << QStringLiteral("文件正被其他程序使用");
    QTest::newRow("busy") << EBUSY << QStringLiteral("文件正被其他程序使用");
    // Stands for the codes that have no Chinese wording, for which the system's text must come
    // through unchanged.
    QTest::newRow("anything else") << EFBIG << QString();
#endif
}

void TestSystemText::common_errors_are_worded_in_chinese()
{
    QFETCH(int, code);
    QFETCH(QString, words);
    const QString text = system_text(code);
    if (words.isEmpty()) {
        // Some text must still come back, and a closing full-width bracket at its end would mean
        // that words had been put before it after all.
        QVERIFY2(!text.isEmpty() && !text.endsWith(QStringLiteral("）")), qPrintable(text));
    } else {
        // The words, then the system's own text (whatever the language of this system) in brackets.
        QVERIFY2(text.startsWith(words + QStringLiteral("（")) && text.endsWith(QStringLiteral("）")),
                 qPrintable(text));
        // The 2 stands for the pair of brackets. For 没有访问权限, 6 characters long, the text needs at
        // least 9, so empty brackets fail.
        QVERIFY2(text.size() > words.size() + 2, qPrintable(text));
    }
#ifndef Q_OS_WIN
    // strerror() answers in the encoding of the locale, hence fromLocal8Bit(). Here the whole text
    // can be compared: with English messages, EACCES gives 没有访问权限（Permission denied）.
    const QString own = QString::fromLocal8Bit(std::strerror(code));
    QCOMPARE(text, words.isEmpty() ? own : words + QStringLiteral("（") + own + QStringLiteral("）"));
#endif
}

// No window is involved, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSystemText)
#include "test_system_text.moc"
