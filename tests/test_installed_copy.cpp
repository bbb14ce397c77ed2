/*
 * Installs the built tree under a temporary directory, renames the result and then examines it
 * from outside: by listing its files, by searching their bytes and by running its two programs as
 * child processes. initTestCase() installs and moves, and the other slots find the copy through
 * the prefix it leaves in m_prefix. They share that one copy, so a slot that changes it has to put
 * it back before it ends.
 */
#include "app/install_layout.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// The program as `cmake --install` lays it out, then moved elsewhere: an installed copy must find
// its modules, icon and translations from where it lies, never from the build tree.
class TestInstalledCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lays_out_the_package();
    void names_no_build_path();
    void batch_reads_every_format_data();
    void batch_reads_every_format();
    void window_finds_the_packaged_icon();

private:
    QString installed(const QString& relative) const { return QDir(m_prefix).filePath(relative); }

    // Holds the installed copy and the module that batch_reads_every_format() sets aside, and
    // deletes both when the test object goes.
    QTemporaryDir m_root;
    QString m_prefix;
};

void TestInstalledCopy::initTestCase()
{
    QVERIFY(m_root.isValid());
    const QString first = m_root.filePath(QStringLiteral("first"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // Stripped, since debug information would carry source paths, and names_no_build_path()
    // searches the bytes of the installed files.
    install.start(QStringLiteral(CORVANEL_CMAKE_COMMAND),
                  {QStringLiteral("--install"),
                   QStringLiteral(CORVANEL_BINARY_DIR),
                   QStringLiteral("--prefix"),
                   first,
                   QStringLiteral("--strip")});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());

    // Moved after installing, as a package unpacked under another prefix is.
    m_prefix = m_root.filePath(QStringLiteral("moved"));
    // From here on nothing lies under the prefix cmake was given, so a path fixed at install time
    // leads nowhere.
    QVERIFY(QDir().rename(first, m_prefix));
}

void TestInstalledCopy::lays_out_the_package()
{
    // The defined directory is relative to bin/, and cleaning folds the dots: a value of
    // ../share/x would give share/x.
    const QString resources = QDir::cleanPath(QStringLiteral("bin/" CORVANEL_RESOURCE_RELATIVE_DIR));
    const QString modules = QDir::cleanPath(QStringLiteral("bin/" CORVANEL_PRIVATE_RELATIVE_DIR));
    QStringList wanted {
        QStringLiteral("bin/corvanel"),
        QStringLiteral("bin/corvanel-batch"),
        resources + QStringLiteral("/app_icon.ico"),
        resources + QStringLiteral("/translations/qtbase_zh_CN.qm"),
    };
#ifndef Q_OS_WIN
    wanted << QStringLiteral("share/applications/corvanel.desktop")
           << QStringLiteral("share/icons/hicolor/48x48/apps/corvanel.png")
           << QStringLiteral("share/icons/hicolor/256x256/apps/corvanel.png")
           << QStringLiteral("share/icons/hicolor/scalable/apps/corvanel.svg")
           << QStringLiteral("share/man/man1/corvanel.1.gz") << QStringLiteral("share/doc/corvanel/copyright");
#endif
    for (const QString& path : wanted)
        QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(path));
    // One match is enough. A directory that does not exist lists as empty, so it fails here too.
    QVERIFY2(!QDir(installed(modules)).entryList({QStringLiteral("corvanel_pdf_*")}, QDir::Files).isEmpty(),
             qPrintable(modules));

#ifndef Q_OS_WIN
    QFile entry(installed(QStringLiteral("share/applications/corvanel.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    for (const char* line : {"Exec=corvanel %F", "Icon=corvanel", "Categories=Office;Utility;"})
        QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
    // value(0) is an empty string when no line starts with MimeType=, so the checks below fail
    // instead of reading past the list.
    const QString mime = lines.filter(QRegularExpression(QStringLiteral("^MimeType="))).value(0);
    // The semicolon closes the type, so a longer type that begins with the same letters is not
    // taken for it.
    for (const char* type : {"text/plain;",
                             "application/pdf;",
                             "application/msword;",
                             "application/vnd.openxmlformats-officedocument.wordprocessingml.document;"})
        QVERIFY2(mime.contains(QLatin1String(type)), type);
#endif
}

void TestInstalledCopy::names_no_build_path()
{
#ifdef CORVANEL_SANITIZED
    QSKIP("sanitizer builds keep source locations for their reports; packages are never built so");
#endif
    // The directory two levels above the test data: /x/tests/data would give /x. Uncleaned, the
    // dots would keep it from matching a plain path.
    const QByteArray source = QDir::cleanPath(QStringLiteral(TEST_DATA_DIR "/../..")).toUtf8();
    const QByteArray build = QByteArray(CORVANEL_BINARY_DIR);
    QDirIterator files(m_prefix, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains(source) && !bytes.contains(build), qPrintable(file.fileName()));
        ++checked;
    }
    // Without this count an empty prefix would pass, as the loop would have no file to look at.
    QVERIFY(checked > 0);
}

void TestInstalledCopy::batch_reads_every_format_data()
{
    QTest::addColumn<QString>("left_out"); // a module moved away for the row; empty: none
    QTest::newRow("as installed") << QString();
    // Our own compound-file reader stands in for libgsf.
    QTest::newRow("without the libgsf module") << QStringLiteral("corvanel_word_gsf");
}

void TestInstalledCopy::batch_reads_every_format()
{
    QFETCH(QString, left_out);
    const QDir modules(installed(QDir::cleanPath(QStringLiteral("bin/" CORVANEL_PRIVATE_RELATIVE_DIR))));
    QString moved_from;
    if (!left_out.isEmpty()) {
        // The dot ends the base name and the star takes whatever suffix the platform gives:
        // corvanel_word_gsf.so matches, corvanel_word_gsf_x.so does not.
        const QStringList found = modules.entryList({left_out + QStringLiteral(".*")}, QDir::Files);
        if (found.isEmpty())
            QSKIP("this build has no such module");
        moved_from = modules.filePath(found.first());
        QVERIFY(QFile::rename(moved_from, m_root.filePath(found.first())));
    }
    // Runs on every way out from here, including the return inside a failing QVERIFY, so the next
    // row or slot finds the copy whole. It does nothing when moved_from stayed empty.
    const auto put_back = qScopeGuard([&] {
        if (!moved_from.isEmpty())
            QFile::rename(m_root.filePath(QFileInfo(moved_from).fileName()), moved_from);
    });

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QDir dir(work.path());
    QVERIFY(dir.mkdir(QStringLiteral("out")));
    QFile text(dir.filePath(QStringLiteral("note.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("会议纪要\n");
    text.close();
    const QStringList documents {
        text.fileName(),
        QStringLiteral(TEST_DATA_DIR "/pdf/cjk-cmap.pdf"),
        QStringLiteral(TEST_DATA_DIR "/doc/chinese_title.doc"),
    };
    const QStringList names {
        QStringLiteral("会议纪要.txt"),
        QStringLiteral("季度报告.pdf"),
        QStringLiteral("季度工作总结：华东区.doc"),
    };

    QProcess batch;
    const QString records = dir.filePath(QStringLiteral("records.jsonl"));
    batch.start(installed(QStringLiteral("bin/corvanel-batch")),
                QStringList {QStringLiteral("--jsonl"), records, dir.filePath(QStringLiteral("out"))} + documents);
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitCode(), 0);

    QFile file(records);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Trimmed first, because a final newline would split off an empty item and spoil the count.
    // Three documents must give four lines; the first three are the records, in the order of the
    // arguments.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), documents.size() + 1);
    for (int i = 0; i < names.size(); ++i) {
        // A line that is not JSON parses to an empty object, whose success reads as false, so the
        // check below fails and shows the line.
        const QJsonObject record = QJsonDocument::fromJson(lines.at(i)).object();
        QVERIFY2(record.value(QStringLiteral("success")).toBool(), lines.at(i).constData());
        QCOMPARE(record.value(QStringLiteral("new_name")).toString(), names.at(i));
    }
}

void TestInstalledCopy::window_finds_the_packaged_icon()
{
    const QString resources = QDir::cleanPath(installed(QStringLiteral("bin/" CORVANEL_RESOURCE_RELATIVE_DIR)));
    const QString loaded
        = QStringLiteral("[图标] 已加载图标: ") + resources + QLatin1Char('/') + QStringLiteral("app_icon.ico");

    QProcess window;
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(installed(QStringLiteral("bin/corvanel")), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(window.waitForStarted(30000));
    QStringList lines;
    // Ends when the awaited line has come, when the program exits, or after 30 seconds without
    // output. canReadLine() leaves a half-received line in the buffer until the rest of it
    // arrives.
    while (!lines.contains(loaded) && window.waitForReadyRead(30000)) {
        while (window.canReadLine())
            lines << QString::fromUtf8(window.readLine()).trimmed();
    }
    window.kill();
    window.waitForFinished(30000);

    // Compares all the lines with this tag, so a further icon message, or the two in the other
    // order, fails as well.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^\\[图标\\] "))),
             (QStringList {QStringLiteral("[图标] 检测到打包环境，临时目录: ") + resources, loaded}));
}

QTEST_GUILESS_MAIN(TestInstalledCopy)
#include "test_installed_copy.moc"
