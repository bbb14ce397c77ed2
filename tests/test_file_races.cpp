// Other programs touch documents while a run acts on them: an editor or a sync client saves a new
// version (a temporary renamed over the document), changes it in place, or puts a link there. The
// run acts on the file it checked, never on whatever the path names by then.
#include "base/regular_file.h"
#include "tests/support/other_file_system.h"
#include "tests/support/test_files.h"
#include "worker/file_move.h"
#include "worker/file_ops.h"
#include "worker/rename_thread.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

const QByteArray MISSING("<missing>");

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : MISSING;
}

// Saves as editors do: the new version is written beside the document and renamed over it.
bool save_over(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool append_to(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// Every regular file under the folders, by path.
QMap<QString, QByteArray> tree(const QStringList& folders)
{
    QMap<QString, QByteArray> files;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, contents(path));
        }
    }
    return files;
}

} // namespace

class TestFileRaces : public QObject
{
    Q_OBJECT

private slots:
    void checked_operations_data();
    void checked_operations();
    void run_while_documents_are_saved_data();
    void run_while_documents_are_saved();
};

void TestFileRaces::checked_operations_data()
{
    QTest::addColumn<QString>("operation"); // rename, remove, move across
    QTest::addColumn<QString>("meddle"); // what happens after the document was checked
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QByteArray>("at_source"); // what the document's path holds afterwards
    QTest::addColumn<QByteArray>("at_target"); // and the new name (the source's for remove)

    const QByteArray old_version("标题\n旧版本");
    const QByteArray new_version("标题\n新版本");
    const QByteArray changed = old_version + "追加";
    QTest::newRow("rename") << "rename"
                            << "" << true << MISSING << old_version;
    QTest::newRow("rename, saved over") << "rename"
                                        << "save" << false << new_version << MISSING;
    QTest::newRow("remove") << "remove"
                            << "" << true << MISSING << MISSING;
    QTest::newRow("remove, saved over") << "remove"
                                        << "save" << false << new_version << MISSING;
    QTest::newRow("remove, changed in place") << "remove"
                                              << "append" << false << changed << MISSING;
    QTest::newRow("move across") << "move across"
                                 << "" << true << MISSING << old_version;
    // The copy finds the path no longer names the document it read: nothing is copied.
    QTest::newRow("move across, saved over") << "move across"
                                             << "save" << false << new_version << MISSING;
    // Saved once the copy is written: the checked version is at the target, the new one stays.
    QTest::newRow("move across, saved over after copying") << "move across"
                                                           << "save late" << false << new_version << old_version;
    QTest::newRow("move across, changed in place") << "move across"
                                                   << "append" << false << changed << MISSING;
#ifndef Q_OS_WIN
    QTest::newRow("rename, link put there") << "rename"
                                            << "link" << false << QByteArray("别的文件") << MISSING;
    QTest::newRow("remove, link put there") << "remove"
                                            << "link" << false << QByteArray("别的文件") << MISSING;
#endif
}

void TestFileRaces::checked_operations()
{
    QFETCH(QString, operation);
    QFETCH(QString, meddle);
    QFETCH(bool, succeeds);
    QFETCH(QByteArray, at_source);
    QFETCH(QByteArray, at_target);

    QTemporaryDir dir;
    const QString source = write_test_file(dir.filePath(QStringLiteral("a.txt")), "标题\n旧版本");
    QString target = dir.filePath(QStringLiteral("标题.txt"));
    std::unique_ptr<QTemporaryDir> other;
    if (operation == QLatin1String("move across")) {
        other = folder_on_another_file_system(dir.path());
        if (!other)
            QSKIP("no second file system to move across");
        target = QDir(other->path()).filePath(QStringLiteral("标题.txt"));
    }
    auto opened = regular_file::Handle::open(source);
    QVERIFY(std::holds_alternative<regular_file::Handle>(opened));
    std::optional<regular_file::Handle> held(std::move(std::get<regular_file::Handle>(opened)));
    const regular_file::Handle& document = *held;

    if (meddle == QLatin1String("save") && !save_over(source, "标题\n新版本"))
        QSKIP("this system does not let a file held open be replaced");
    if (meddle == QLatin1String("append") && !append_to(source, "追加"))
        QSKIP("this system does not let a file held open be written");
    if (meddle == QLatin1String("link")) {
        const QString elsewhere = write_test_file(dir.filePath(QStringLiteral("别的.txt")), "别的文件");
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(elsewhere, link));
        QVERIFY(file_ops::rename_no_replace(source, dir.filePath(QStringLiteral("gone"))) == std::nullopt);
        QVERIFY(file_ops::rename_no_replace(link, source) == std::nullopt);
    }

    std::optional<file_ops::FileOpError> error;
    if (operation == QLatin1String("rename"))
        error = file_ops::rename_checked(document, target);
    else if (operation == QLatin1String("remove"))
        error = file_ops::remove_checked(document);
    else
        // Asked before the rename is tried, then again once the copy is written.
        error = file_ops::move_no_replace(document, target, [&, calls = 0](const FileFingerprint&) mutable {
            if (meddle == QLatin1String("save late") && ++calls == 2 && !save_over(source, "标题\n新版本"))
                meddle = QStringLiteral("refused");
            return std::optional<file_ops::FileOpError>();
        });
    if (meddle == QLatin1String("refused"))
        QSKIP("this system does not let a file held open be replaced");
    QVERIFY2(error.has_value() != succeeds, error ? qPrintable(error->message) : "succeeded");
    // Windows lets a file deleted through a handle go when its last handle is closed.
    held.reset();
    QCOMPARE(contents(source), at_source);
    if (operation != QLatin1String("remove"))
        QCOMPARE(contents(target), at_target);
    // Nothing set aside on the way is left behind.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QVERIFY2(!name.startsWith(QLatin1String(".corvanel")), qPrintable(name));
}

void TestFileRaces::run_while_documents_are_saved_data()
{
    QTest::addColumn<QString>("where"); // in place, move, move across
    QTest::newRow("renamed in place") << "in place";
    QTest::newRow("moved within the file system") << "move";
    QTest::newRow("moved across file systems") << "move across";
}

// A run over documents that another program keeps saving under new titles. Whatever the timing,
// every document's newest version is still somewhere, and every name the run gave holds a
// document with that title.
void TestFileRaces::run_while_documents_are_saved()
{
    QFETCH(QString, where);
    constexpr int DOCUMENTS = 1000;
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src));
    QString out = src;
    std::unique_ptr<QTemporaryDir> other;
    if (where == QLatin1String("move")) {
        out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
    } else if (where == QLatin1String("move across")) {
        other = folder_on_another_file_system(dir.path());
        if (!other)
            QSKIP("no second file system to move across");
        out = other->path();
    }
    QStringList files;
    for (int i = 0; i < DOCUMENTS; ++i)
        files << write_test_file(QDir(src).filePath(QStringLiteral("doc%1.txt").arg(i)),
                                 QStringLiteral("标题%1\n原稿").arg(i).toUtf8());

    // The other program: re-saves random documents under a new title while the run goes.
    std::atomic<bool> running {true};
    QVector<QByteArray> newest(DOCUMENTS);
    for (int i = 0; i < DOCUMENTS; ++i)
        newest[i] = QStringLiteral("标题%1\n原稿").arg(i).toUtf8();
    std::thread saver([&] {
        QRandomGenerator random(20261219);
        for (int version = 0; running && version < 20000; ++version) {
            const int i = int(random.bounded(DOCUMENTS));
            const QByteArray bytes = QStringLiteral("新标题%1-%2\n改稿").arg(i).arg(version).toUtf8();
            // Only a document still under its old name is saved again, as its editor would.
            if (QFileInfo::exists(files.at(i)) && save_over(files.at(i), bytes))
                newest[i] = bytes;
        }
    });
    RenameThread worker(files, out);
    if (where != QLatin1String("in place"))
        worker.set_transfer_mode(TransferMode::Move);
    worker.start();
    QVERIFY(worker.wait(120000));
    running = false;
    saver.join();

    const QMap<QString, QByteArray> after = tree({src, out});
    const QList<QByteArray> everything = after.values();
    for (int i = 0; i < DOCUMENTS; ++i)
        QVERIFY2(everything.contains(newest.at(i)), qPrintable(QString::fromUtf8(newest.at(i))));
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const QString name = QFileInfo(it.key()).completeBaseName();
        if (name.startsWith(QLatin1String("doc")))
            continue; // not renamed
        const QString title = QString::fromUtf8(it.value()).section(QLatin1Char('\n'), 0, 0);
        // "_N" only where another document took the title first.
        QVERIFY2(name == title || name.startsWith(title + QLatin1Char('_')),
                 qPrintable(it.key() + QStringLiteral(" holds ") + title));
    }
}

QTEST_GUILESS_MAIN(TestFileRaces)
#include "test_file_races.moc"
