/*
 * Checks that cleanup removes an abandoned copy only if its hidden name carries a tag computed
 * from its nonce under the program's own key. Names come from template_in() and cleanup is
 * remove_leftovers(); both work with the key file last given to use_key_file(). That setting
 * outlives a test, so init() points it back to the shared key before every row and makes a fresh
 * folder. The tests vary the name, what stands under it, the key file and the start of the run,
 * then look at what is left on the disk.
 */
#include "tests/support/test_files.h"
#include "worker/rename_thread.h"
#include "worker/temporary_files.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace {

// Hidden entries must be listed, since the temporaries' names begin with a dot.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Where in ".corvanel-<nonce>-<tag>-XXXXXX.part" the nonce and the tag begin.
constexpr int NONCE_AT = 10;
// The nonce is 16 hex digits and a hyphen follows it: 10 + 16 + 1 = 27. The tag has 16 digits as
// well, so the six random characters begin at 27 + 17 = 44.
constexpr int TAG_AT = 27;

// A name as QTemporaryFile would give it from template_in under the current key.
QString our_name()
{
    // template_in() returns a path with the X's still in it. Fixed letters take their place, so
    // the name has the right form without a file being made.
    return QFileInfo(temporary_files::template_in(QStringLiteral(".")))
        .fileName()
        .replace(QStringLiteral("XXXXXX"), QStringLiteral("a1B2c3"));
}

// Turns "0" into "1" and any other digit into "0", so the digit surely changes and is still a hex
// digit. The name keeps its form and fails by its value alone.
QString with_digit_changed(QString name, int at)
{
    name[at] = name.at(at) == u'0' ? u'1' : u'0';
    return name;
}

// A leftover of a copy: written through template_in as StagedCopy writes it, then abandoned.
QString leave_temporary_in(const QString& dir)
{
    QTemporaryFile temporary(temporary_files::template_in(dir));
    // open() is what creates the file and fills in the random letters. A failure is reported
    // through qFail(), as QVERIFY cannot return a string.
    if (!temporary.open() || temporary.write("killed half way") < 0) {
        QTest::qFail("cannot write a temporary", __FILE__, __LINE__);
        return {};
    }
    // Without this the destructor would delete the file. As it is, it merely closes it, and the
    // leftover is held by no one.
    temporary.setAutoRemove(false);
    return temporary.fileName();
}

// What stands at `path`, to show that it was left as it was.
QString describe(const QString& path)
{
    // The link is tested for first, because isDir() and exists() look at a link's target: a link
    // to a folder would pass for the folder, and a dangling one for nothing.
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("link to ") + info.symLinkTarget();
    if (info.isDir())
        return QStringLiteral("folder");
    if (!info.exists())
        return QStringLiteral("nothing");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable file");
    return QStringLiteral("file ") + QLatin1String(file.readAll().toHex());
}

// A missing file and an empty one both give an empty array, so callers that need the file to exist
// check the size or the contents.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Leftovers of copies that a killed run left where the file system names its temporaries.
class TestTemporaryFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void only_our_unheld_leftovers_are_removed_data();
    void only_our_unheld_leftovers_are_removed();
    void keys_that_prove_nothing_remove_nothing_data();
    void keys_that_prove_nothing_remove_nothing();
    void the_key_is_made_owner_only_when_first_needed();
    void the_key_lives_in_the_app_data_folder();
    void threads_naming_temporaries_at_once_share_one_key();
    void a_run_removes_leftovers_from_its_output_directory();

private:
    // Just the path; the key is made there by the first template_in() that needs it.
    QString our_key() const { return m_keys.filePath(QStringLiteral("ours.key")); }

    // Kept for the whole program, because names built in a data slot must still verify when their
    // rows run.
    QTemporaryDir m_keys;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTemporaryFiles::initTestCase()
{
    // Nothing here reaches the user's own profile, the default key included.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_keys.isValid());
}

void TestTemporaryFiles::init()
{
    // Needed before every row, as several tests switch to another key file and do not switch back.
    temporary_files::use_key_file(our_key());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTemporaryFiles::only_our_unheld_leftovers_are_removed_data()
{
    QTest::addColumn<QString>("name"); // empty: the name the program gives it
    QTest::addColumn<QString>(
        "kind"); // file, held (open and marked by a copy), directory, link, or how a copy makes it
    QTest::addColumn<bool>("before_run"); // changed before the run started
    QTest::addColumn<bool>("removed");

    // Qt Test calls the data slot before init(), so the key is chosen here too. The names built
    // below are good in the rows because init() returns to the same file.
    temporary_files::use_key_file(our_key());
    const QString ours = our_name();
    const QString file = QStringLiteral("file");
    QTest::newRow("our leftover") << ours << file << true << true;
    QTest::newRow("made through QTemporaryFile") << QString() << QStringLiteral("QTemporaryFile") << true << true;
#ifndef Q_OS_WIN
    QTest::newRow("made through mkostemps") << QString() << QStringLiteral("mkostemps") << true << true;
#endif
    QTest::newRow("held by a copy") << ours << QStringLiteral("held") << true << false;
    // Has a valid name, so its age alone keeps it.
    QTest::newRow("changed after the run started") << ours << file << false << false;
    QTest::newRow("directory") << ours << QStringLiteral("directory") << true << false;
#ifndef Q_OS_WIN
    // On Windows QFile::link makes a shell shortcut, not a link.
    QTest::newRow("link") << ours << QStringLiteral("link") << true << false;
#endif

    // Users' files that only look like ours.
    QTest::newRow("the old form") << QStringLiteral(".corvanel-abc123.part") << file << true << false;
    // The last digit of the tag, so a comparison that stops early would let it through.
    QTest::newRow("wrong tag") << with_digit_changed(ours, TAG_AT + 15) << file << true << false;
    // The tag is genuine but belongs to another nonce.
    QTest::newRow("another nonce") << with_digit_changed(ours, NONCE_AT) << file << true << false;
    QTest::newRow("tag cut short") << QString(ours).remove(TAG_AT + 15, 1) << file << true << false;
    // The 16 digits decode to 8 bytes, the message that the tag is computed over.
    const QByteArray nonce = QByteArray::fromHex(ours.mid(NONCE_AT, 16).toLatin1());
    const QByteArray other_key(32, 'k');
    const QString others_tag
        = QLatin1String(QMessageAuthenticationCode::hash(nonce, other_key, QCryptographicHash::Sha256).left(8).toHex());
    // The tag is the first 8 bytes of an HMAC-SHA-256, 16 hex digits, so this one fits the old
    // one's place exactly. It is well formed and differs only in the key.
    QTest::newRow("another key's tag") << QString(ours).replace(TAG_AT, 16, others_tag) << file << true << false;
    // Takes out the first random character, just past the tag and its hyphen.
    QTest::newRow("five random characters") << QString(ours).remove(TAG_AT + 17, 1) << file << true << false;
    QTest::newRow("more after .part") << ours + QStringLiteral(".bak") << file << true << false;
    QTest::newRow("not hidden") << ours.mid(1) << file << true << false;
    QTest::newRow("a user's document") << QStringLiteral("报告.part") << file << true << false;
}

void TestTemporaryFiles::only_our_unheld_leftovers_are_removed()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, before_run);
    QFETCH(bool, removed);
    // Where the name is empty this path is a placeholder, replaced below by the name the file was
    // given.
    QString path = m_dir->filePath(name);
    // Declared outside the branches so that a held file stays open and marked while
    // remove_leftovers() runs. The object by itself creates nothing on the disk.
    QFile held(path);
    if (kind == QLatin1String("QTemporaryFile")) {
        path = leave_temporary_in(m_dir->path());
#ifndef Q_OS_WIN
    } else if (kind == QLatin1String("mkostemps")) {
        // As StagedCopy makes it: the random letters stand just before the 5-character suffix.
        QByteArray made = QFile::encodeName(temporary_files::template_in(m_dir->path()));
        // The 5 is the length of ".part". mkostemps() writes the letters over the X's in the
        // buffer, so the path is read back from it afterwards.
        const int fd = ::mkostemps(made.data(), 5, O_CLOEXEC);
        QVERIFY2(fd >= 0, std::strerror(errno));
        ::close(fd);
        path = QFile::decodeName(made);
#endif
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("link")) {
        // The target lies in the same folder and is counted in the listing, so deleting it in
        // place of the link would show as well.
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

    // The start of the run is shifted, not the file's time: a start tomorrow makes the file older
    // than the run, a start yesterday makes it newer.
    const QDateTime run_started = QDateTime::currentDateTime().addDays(before_run ? 1 : -1);
    const QStringList gone = temporary_files::remove_leftovers(m_dir->path(), run_started);
    QCOMPARE(gone, removed ? QStringList {path} : QStringList());
    // exists() follows links, hence the separate look for a link itself.
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    QCOMPARE(entries(m_dir->path()).size(), before.size() - (removed ? 1 : 0));
}

void TestTemporaryFiles::keys_that_prove_nothing_remove_nothing_data()
{
    QTest::addColumn<QString>("key");

    QTest::newRow("a new key") << QStringLiteral("new");
    QTest::newRow("no folder can hold it") << QStringLiteral("blocked");
    QTest::newRow("a folder in its place") << QStringLiteral("folder");
    QTest::newRow("empty") << QStringLiteral("empty");
    // A key has 32 bytes; these two rows use 31 and 33, the nearest wrong lengths.
    QTest::newRow("too short") << QStringLiteral("short");
    QTest::newRow("too long") << QStringLiteral("long");
#ifndef Q_OS_WIN
    QTest::newRow("a dangling link") << QStringLiteral("dangling");
#endif
}

// A leftover of ours stays where the key it was named under is unknown now, and a key that cannot
// be used is never replaced.
void TestTemporaryFiles::keys_that_prove_nothing_remove_nothing()
{
    QFETCH(QString, key);
    // Made while the shared key from init() is still in force, before the switch below.
    const QString leftover = leave_temporary_in(m_dir->path());
    QTemporaryDir keys;
    QVERIFY(keys.isValid());
    QString path = keys.filePath(QStringLiteral("temporary-files.key"));
    if (key == QLatin1String("blocked")) {
        write_test_file(keys.filePath(QStringLiteral("file")), "not a folder");
        // The path leads through an ordinary file, so no folder can be made for the key.
        path = keys.filePath(QStringLiteral("file/temporary-files.key"));
    } else if (key == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (key == QLatin1String("empty")) {
        write_test_file(path, {});
    } else if (key == QLatin1String("short")) {
        write_test_file(path, QByteArray(31, 'k'));
    } else if (key == QLatin1String("long")) {
        write_test_file(path, QByteArray(33, 'k'));
    } else if (key == QLatin1String("dangling")) {
        QVERIFY(QFile::link(keys.filePath(QStringLiteral("gone")), path));
    }
    // Described before anything can touch it, to be compared once names were made and a cleanup
    // was run.
    const QString was = describe(path);
    temporary_files::use_key_file(path);

    {
        // Copies still get their temporaries.
        QTemporaryFile made(temporary_files::template_in(keys.path()));
        QVERIFY(made.open());
    }
    // A start one day ahead rules out age as the reason for leaving the file, so the key is what
    // decides.
    QCOMPARE(temporary_files::remove_leftovers(m_dir->path(), QDateTime::currentDateTime().addDays(1)), QStringList());
    QVERIFY(QFileInfo::exists(leftover));
    // With nothing in its place a key is made, and it must not equal ours. In the other cases the
    // path has to look just as it did.
    if (key == QLatin1String("new")) {
        QCOMPARE(read_all(path).size(), 32);
        QVERIFY(read_all(path) != read_all(our_key()));
    } else {
        QCOMPARE(describe(path), was);
    }

    // The leftover was ours all along.
    temporary_files::use_key_file(our_key());
    // The counter-check: the same call under the right key removes the file, so the refusal above
    // was due to the key.
    QCOMPARE(temporary_files::remove_leftovers(m_dir->path(), QDateTime::currentDateTime().addDays(1)),
             QStringList {leftover});
}

void TestTemporaryFiles::the_key_is_made_owner_only_when_first_needed()
{
    // The folder does not exist yet; the first template_in() has to make it along with the key.
    const QString folder = m_dir->filePath(QStringLiteral("data"));
    const QString path = QDir(folder).filePath(QStringLiteral("temporary-files.key"));
    temporary_files::use_key_file(path);

    // Nothing a cleanup could prove is made without a key; it makes none.
    QCOMPARE(temporary_files::remove_leftovers(m_dir->path(), QDateTime::currentDateTime().addDays(1)), QStringList());
    QVERIFY(!QFileInfo::exists(folder));

    const QString name = QFileInfo(temporary_files::template_in(m_dir->path())).fileName();
    // One entry and no more: making the key leaves no helper file beside it.
    QCOMPARE(entries(folder), QStringList {QStringLiteral("temporary-files.key")});
    const QByteArray key = read_all(path);
    QCOMPARE(key.size(), 32);
#ifndef Q_OS_WIN
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // Masked down to the group's and others' bits, of which none may be set.
    QCOMPARE(QFile::permissions(path) & others, QFile::Permissions());
#endif

    // Read again by a later run, not made anew.
    temporary_files::use_key_file(path);
    // The name was tagged before the key was read again, so it passes only if the same key comes
    // back from the file.
    QVERIFY(temporary_files::is_ours(QString(name).replace(QStringLiteral("XXXXXX"), QStringLiteral("Qw3rt9"))));
    temporary_files::template_in(m_dir->path());
    QCOMPARE(read_all(path), key);
}

void TestTemporaryFiles::the_key_lives_in_the_app_data_folder()
{
    // An empty path selects the default place. Test mode, set in initTestCase(), keeps that apart
    // from the user's own data.
    temporary_files::use_key_file({});
    temporary_files::template_in(m_dir->path());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Only the length is checked, since a key from an earlier run of the tests may already be
    // there.
    QCOMPARE(read_all(QDir(folder).filePath(QStringLiteral("temporary-files.key"))).size(), 32);
}

void TestTemporaryFiles::threads_naming_temporaries_at_once_share_one_key()
{
    QTemporaryDir keys;
    QVERIFY(keys.isValid());
    temporary_files::use_key_file(keys.filePath(QStringLiteral("temporary-files.key")));
    // The threads spin on this flag so that all eight ask for a key at about the same moment,
    // while there is none yet.
    std::atomic<bool> go {false};
    std::mutex made_mutex;
    QStringList made;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Captures by reference are sound here because every thread is joined before the locals go
        // out of scope.
        threads.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            QTemporaryFile temporary(temporary_files::template_in(m_dir->path()));
            // A failure just ends the thread; it shows afterwards as fewer than 8 names.
            if (!temporary.open())
                return;
            temporary.setAutoRemove(false);
            // The list is shared by the threads and has no locking of its own.
            const std::lock_guard<std::mutex> lock(made_mutex);
            made << temporary.fileName();
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(made.size(), 8);

    QCOMPARE(entries(keys.path()), QStringList {QStringLiteral("temporary-files.key")});
    // Each name must verify under the one key left in the file. Had a thread tagged its name with
    // a key that lost the race, its file would stay behind and the lists would differ.
    QStringList gone = temporary_files::remove_leftovers(m_dir->path(), QDateTime::currentDateTime().addDays(1));
    // Threads finish and folders are listed in no fixed order, so both lists are sorted first.
    gone.sort();
    made.sort();
    QCOMPARE(gone, made);
}

void TestTemporaryFiles::a_run_removes_leftovers_from_its_output_directory()
{
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(out));
    const QString leftover = leave_temporary_in(out);
    // In the old form, with neither nonce nor tag, so nothing proves that it is the program's.
    const QString users = write_test_file(QDir(out).filePath(QStringLiteral(".corvanel-abc123.part")), "mine");
    // Left by an earlier run: the run starts after its last change (the clock's millisecond has moved
    // on), where a file changed within the run's first millisecond would count as the run's own.
    const qint64 changed = QFileInfo(leftover).metadataChangeTime().toMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() <= changed)
        QThread::yieldCurrentThread();
    const QString source = write_test_file(m_dir->filePath(QStringLiteral("a.txt")), "标题\n");

    // The worker is run without a window, and wait() blocks until its run is over.
    RenameThread worker({source}, out);
    worker.start();
    worker.wait();
    // The whole listing is compared: the tagged leftover is gone, the user's file remains and the
    // document has arrived under its title.
    QCOMPARE(entries(out), (QStringList {QStringLiteral(".corvanel-abc123.part"), QStringLiteral("标题.txt")}));
    QCOMPARE(read_all(users), QByteArray("mine"));
}

// Gives the tests a QCoreApplication and no GUI, which is enough for files and threads.
QTEST_GUILESS_MAIN(TestTemporaryFiles)
#include "test_temporary_files.moc"
