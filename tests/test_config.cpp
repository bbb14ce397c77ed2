/*
 * Checks how the default output folder is built from a home folder, and pins the fixed list of
 * formats and the application's name and version. The folder rule is called directly with made-up
 * homes, then with real folders in a temporary tree, where a second candidate can win. Another
 * test ties the rule to the public constant, so that the two cannot drift apart.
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
    void default_output_dir_falls_back_data();
    void default_output_dir_falls_back();
    void supported_formats_in_order();
};

void TestConfig::default_output_dir_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unix home") << QStringLiteral("/home/li") << QStringLiteral("/home/li/Documents");
    // Appended as written: a Windows profile folder gives mixed separators.
    QTest::newRow("windows profile") << QStringLiteral("C:\\Users\\li") << QStringLiteral("C:\\Users\\li/Documents");
    // A null home gives a literal tilde; Qt does not expand it to a folder.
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
    // An empty home would make the line below expect /Documents, so it is ruled out first.
    QVERIFY(!config_detail::home_directory().isEmpty());
    QCOMPARE(Config::DEFAULT_OUTPUT_DIR, config_detail::home_directory() + QStringLiteral("/Documents"));
}

void TestConfig::default_output_dir_falls_back_data()
{
    QTest::addColumn<bool>("home_has_documents");
    QTest::addColumn<bool>("system_folder_exists");
    QTest::addColumn<bool>("system_folder_chosen");
    QTest::newRow("profile has Documents") << true << true << false;
    QTest::newRow("redirected elsewhere") << false << true << true;
    // The home's form is returned even though it is not on disk.
    QTest::newRow("neither exists") << false << false << false;
}

void TestConfig::default_output_dir_falls_back()
{
    QFETCH(bool, home_has_documents);
    QFETCH(bool, system_folder_exists);
    QFETCH(bool, system_folder_chosen);
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    const QString system = root.filePath(QStringLiteral("OneDrive/文档"));
    // Only the home is made here, so its Documents folder is absent unless the row asks for it.
    QVERIFY(QDir().mkpath(home));
    if (home_has_documents)
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Documents")));
    if (system_folder_exists)
        QVERIFY(QDir().mkpath(system));
    QCOMPARE(config_detail::default_output_dir_for(home, system),
             system_folder_chosen ? system : home + QStringLiteral("/Documents"));
    // Without a system folder to offer, the home's form stands.
    QCOMPARE(config_detail::default_output_dir_for(home, QString()), home + QStringLiteral("/Documents"));
}

void TestConfig::supported_formats_in_order()
{
    // QStringList compares by position, so reordering the formats fails too.
    QCOMPARE(
        Config::SUPPORTED_FORMATS,
        QStringList({QStringLiteral(".docx"), QStringLiteral(".pdf"), QStringLiteral(".txt"), QStringLiteral(".doc")}));
    QCOMPARE(QStringLiteral("%1 v%2").arg(Config::APP_NAME, Config::APP_VERSION), QStringLiteral("Corvanel v1.0"));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
