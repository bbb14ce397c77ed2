/*
 * Checks the program's fixed settings: how the default output folder follows from a home
 * directory, and which extensions are supported in which order. The path rule is first fed made-up
 * homes as plain text, then the finished constant is compared with the home of the machine running
 * the test, so no particular account is assumed.
 */
#include "app/config.h"

#include <QtTest>

class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void default_output_dir_data();
    void default_output_dir();
    void default_output_dir_follows_home();
    void supported_formats_in_order();
};

void TestConfig::default_output_dir_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unix home") << QStringLiteral("/home/li") << QStringLiteral("/home/li/Documents");
    // Appended as written: a Windows profile folder gives mixed separators.
    QTest::newRow("windows profile") << QStringLiteral("C:\\Users\\li") << QStringLiteral("C:\\Users\\li/Documents");
    QTest::newRow("no home") << QString() << QStringLiteral("~/Documents");
}

void TestConfig::default_output_dir()
{
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QCOMPARE(config_detail::default_output_dir_for(home), expected);
}

void TestConfig::default_output_dir_follows_home()
{
    // An empty home would take the tilde fallback, and the comparison below would then fail
    // without showing why.
    QVERIFY(!config_detail::home_directory().isEmpty());
    QCOMPARE(Config::DEFAULT_OUTPUT_DIR, config_detail::home_directory() + QStringLiteral("/Documents"));
}

void TestConfig::supported_formats_in_order()
{
    QCOMPARE(
        Config::SUPPORTED_FORMATS,
        QStringList({QStringLiteral(".docx"), QStringLiteral(".pdf"), QStringLiteral(".txt"), QStringLiteral(".doc")}));
    QCOMPARE(QStringLiteral("%1 v%2").arg(Config::APP_NAME, Config::APP_VERSION), QStringLiteral("Corvanel v1.0"));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
