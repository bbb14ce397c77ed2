#include "tests/support/test_files.h"
#include "worker/rename_thread.h"
#include "worker/temporary_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Leftovers of copies that a killed run left where the file system names its temporaries.
class TestTemporaryFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void only_our_unheld_leftovers_are_removed_data();
    void only_our_unheld_leftovers_are_removed();
    void a_run_removes_leftovers_from_its_output_directory();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTemporaryFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTemporaryFiles::only_our_unheld_leftovers_are_removed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, held (open and marked by a copy), directory, link
    QTest::addColumn<bool>("removed");

    QTest::newRow("our leftover") << QStringLiteral(".corvanel-a1B2c3.part") << QStringLiteral("file") << true;
    QTest::newRow("held by a copy") << QStringLiteral(".corvanel-a1B2c3.part") << QStringLiteral("held") << false;
    QTest::newRow("five characters") << QStringLiteral(".corvanel-a1B2c.part") << QStringLiteral("file") << false;
    QTest::newRow("more after .part") << QStringLiteral(".corvanel-a1B2c3.part.bak") << QStringLiteral("file") << false;
    QTest::newRow("not hidden") << QStringLiteral("corvanel-a1B2c3.part") << QStringLiteral("file") << false;
    QTest::newRow("a user's document") << QStringLiteral("报告.part") << QStringLiteral("file") << false;
    QTest::newRow("directory") << QStringLiteral(".corvanel-a1B2c3.part") << QStringLiteral("directory") << false;
#ifndef Q_OS_WIN
    // On Windows QFile::link makes a shell shortcut, not a link.
    QTest::newRow("link") << QStringLiteral(".corvanel-a1B2c3.part") << QStringLiteral("link") << false;
#endif
}

void TestTemporaryFiles::only_our_unheld_leftovers_are_removed()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    const QString path = m_dir->filePath(name);
    QFile held(path);
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("link")) {
        const QString target = write_test_file(m_dir->filePath(QStringLiteral("target")), "data");
        QVERIFY(QFile::link(target, path));
    } else {
        write_test_file(path, "partial copy");
        if (kind == QLatin1String("held")) {
            QVERIFY(held.open(QIODevice::ReadWrite));
            temporary_files::mark_in_use(held);
        }
    }
    const QStringList before = entries(m_dir->path());

    const QStringList gone = temporary_files::remove_leftovers(m_dir->path(), QDateTime::currentDateTime().addSecs(1));
    QCOMPARE(gone, removed ? QStringList {path} : QStringList());
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    QCOMPARE(entries(m_dir->path()).size(), before.size() - (removed ? 1 : 0));
}

void TestTemporaryFiles::a_run_removes_leftovers_from_its_output_directory()
{
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(out));
    const QString leftover
        = write_test_file(QDir(out).filePath(QStringLiteral(".corvanel-Zz9Yy8.part")), "killed half way");
    // Left by an earlier run: the run starts after its last change (the clock's millisecond has moved
    // on), where a file changed within the run's first millisecond would count as the run's own.
    const qint64 changed = QFileInfo(leftover).metadataChangeTime().toMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() <= changed)
        QThread::yieldCurrentThread();
    const QString source = write_test_file(m_dir->filePath(QStringLiteral("a.txt")), "标题\n");

    RenameThread worker({source}, out);
    worker.start();
    worker.wait();
    QCOMPARE(entries(out), QStringList {QStringLiteral("标题.txt")});
}

QTEST_GUILESS_MAIN(TestTemporaryFiles)
#include "test_temporary_files.moc"
