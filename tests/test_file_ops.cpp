#include "base/regular_file.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"
#include "worker/file_ops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The operations that stand between the worker and users' files: none may ever replace a file.
class TestFileOps : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void rename_moves_the_file();
    void rename_never_replaces();
    void copy_keeps_contents_permissions_and_times();
    void copy_never_replaces();
    void copy_into_missing_directory_fails_with_paths();
    void copy_of_a_read_only_source_onto_a_taken_name_leaves_nothing();
    void copy_and_rename_past_the_old_path_limit();
    void nul_in_a_path_is_refused();
    void copy_refuses_a_source_changed_since_it_was_opened_data();
    void copy_refuses_a_source_changed_since_it_was_opened();
    void names_the_file_name_encoding_cannot_hold_data();
    void names_the_file_name_encoding_cannot_hold();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileOps::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileOps::rename_moves_the_file()
{
    const QString from = write_test_file(m_dir->filePath(QStringLiteral("a.txt")), "alpha");
    const QString to = m_dir->filePath(QStringLiteral("新名.txt"));
    QCOMPARE(file_ops::rename_no_replace(from, to).has_value(), false);
    QVERIFY(!QFileInfo::exists(from));
    QCOMPARE(contents(to), QByteArray("alpha"));
}

void TestFileOps::rename_never_replaces()
{
    const QString from = write_test_file(m_dir->filePath(QStringLiteral("a.txt")), "alpha");
    const QString to = write_test_file(m_dir->filePath(QStringLiteral("b.txt")), "beta");
    const auto error = file_ops::rename_no_replace(from, to);
    QVERIFY(error.has_value());
#ifdef Q_OS_WIN
    QCOMPARE(error->code, static_cast<int>(ERROR_ALREADY_EXISTS));
#else
    QCOMPARE(error->code, EEXIST);
#endif
    QVERIFY2(error->message.contains(from) && error->message.contains(to), qPrintable(error->message));
    QCOMPARE(contents(from), QByteArray("alpha"));
    QCOMPARE(contents(to), QByteArray("beta"));
}

void TestFileOps::copy_keeps_contents_permissions_and_times()
{
    QByteArray payload(700 * 1024, 'x'); // more than one copy buffer
    payload[12345] = 'y';
    const QString from = write_test_file(m_dir->filePath(QStringLiteral("src.txt")), payload);
    QVERIFY(QFile::setPermissions(from, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1500000000987);
    const QDateTime accessed = QDateTime::fromMSecsSinceEpoch(1600000000123);
#ifdef Q_OS_WIN
    {
        QFile file(from);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        QVERIFY(file.setFileTime(accessed, QFileDevice::FileAccessTime));
    }
#else
    // Odd nanoseconds, which a copy through milliseconds or local time would not keep.
    const timespec times[2] = {{1600000000, 123456789}, {1500000000, 987654321}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(from).constData(), times, 0) == 0);
#endif
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    const QString to = m_dir->filePath(QStringLiteral("out/copy.txt"));

    const auto error = file_ops::copy_no_replace(from, to);
    QVERIFY2(!error, error ? qPrintable(error->message) : "");
    // Times first: reading the copy would move its access time.
    const QFileInfo copy(to);
    QCOMPARE(copy.fileTime(QFileDevice::FileModificationTime), modified);
    if (!running_under_wine()) // Wine moves the access time when the copy's handle closes
        QCOMPARE(copy.fileTime(QFileDevice::FileAccessTime), accessed);
#ifndef Q_OS_WIN
    struct stat copied
    {
    };
    QVERIFY(::stat(QFile::encodeName(to).constData(), &copied) == 0);
    QCOMPARE(copied.st_mtim.tv_nsec, 987654321L);
    QCOMPARE(copied.st_atim.tv_nsec, 123456789L);
#endif
    QCOMPARE(copy.permissions(), QFileInfo(from).permissions());
    QCOMPARE(contents(to), payload);
    QCOMPARE(contents(from), payload);
    QCOMPARE(entries(m_dir->filePath(QStringLiteral("out"))), QStringList {QStringLiteral("copy.txt")});
}

void TestFileOps::copy_never_replaces()
{
    const QString from = write_test_file(m_dir->filePath(QStringLiteral("src.txt")), "new");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    const QString to = write_test_file(m_dir->filePath(QStringLiteral("out/taken.txt")), "precious");

    const auto error = file_ops::copy_no_replace(from, to);
    QVERIFY(error.has_value());
    QVERIFY2(error->message.contains(from) && error->message.contains(to), qPrintable(error->message));
    QCOMPARE(contents(to), QByteArray("precious"));
    QCOMPARE(entries(m_dir->filePath(QStringLiteral("out"))), QStringList {QStringLiteral("taken.txt")});
}

void TestFileOps::copy_into_missing_directory_fails_with_paths()
{
    const QString from = write_test_file(m_dir->filePath(QStringLiteral("src.txt")), "data");
    const QString to = m_dir->filePath(QStringLiteral("missing/copy.txt"));
    const auto error = file_ops::copy_no_replace(from, to);
    QVERIFY(error.has_value());
    QVERIFY2(error->message.contains(to), qPrintable(error->message));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("missing"))));
}

void TestFileOps::copy_of_a_read_only_source_onto_a_taken_name_leaves_nothing()
{
    // The copy carries the read-only bit before its final rename; a failed rename must still
    // remove it (Windows refuses to delete a read-only file).
    const QString from = write_test_file(m_dir->filePath(QStringLiteral("src.txt")), "new");
    QVERIFY(QFile::setPermissions(from, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    const QString to = write_test_file(m_dir->filePath(QStringLiteral("out/taken.txt")), "precious");

    QVERIFY(file_ops::copy_no_replace(from, to).has_value());
    QCOMPARE(entries(m_dir->filePath(QStringLiteral("out"))), QStringList {QStringLiteral("taken.txt")});
    QCOMPARE(contents(to), QByteArray("precious"));
    QVERIFY(QFile::setPermissions(from, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

void TestFileOps::copy_and_rename_past_the_old_path_limit()
{
    // Over 260 characters, where Win32 calls without the extended-length form fail.
    QString relative;
    for (int i = 0; i < 6; ++i)
        relative += QStringLiteral("/%1").arg(QString(48, QLatin1Char('a' + i)));
    const QString deep = m_dir->path() + relative;
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(deep.size() > 300);
    const QString from = write_test_file(m_dir->filePath(QStringLiteral("src.txt")), "long way");

    const QString copied = deep + QStringLiteral("/副本.txt");
    const auto copy_error = file_ops::copy_no_replace(from, copied);
    QVERIFY2(!copy_error, copy_error ? qPrintable(copy_error->message) : "");
    const QString renamed = deep + QStringLiteral("/改名.txt");
    const auto rename_error = file_ops::rename_no_replace(copied, renamed);
    QVERIFY2(!rename_error, rename_error ? qPrintable(rename_error->message) : "");
    QCOMPARE(contents(renamed), QByteArray("long way"));
    QCOMPARE(entries(deep), QStringList {QStringLiteral("改名.txt")});
}

void TestFileOps::nul_in_a_path_is_refused()
{
    const QString from = write_test_file(m_dir->filePath(QStringLiteral("src.txt")), "data");
    const QString to = m_dir->filePath(QStringLiteral("a")) + QChar(u'\0') + QStringLiteral("b.txt");
    QVERIFY(file_ops::copy_no_replace(from, to).has_value());
    QVERIFY(file_ops::rename_no_replace(from, to).has_value());
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("src.txt")});
}

void TestFileOps::copy_refuses_a_source_changed_since_it_was_opened_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("grown") << QStringLiteral("append");
    QTest::newRow("rewritten in place") << QStringLiteral("rewrite");
#ifndef Q_OS_WIN
    // Windows refuses to replace a file that is open.
    QTest::newRow("replaced by another file") << QStringLiteral("replace");
#endif
}

// What was read (and named the copy) must be what is copied: a document changed between its
// check and its copy fails, and never more bytes than seen at the check are copied.
void TestFileOps::copy_refuses_a_source_changed_since_it_was_opened()
{
    QFETCH(QString, change);
    const QString from = write_test_file(m_dir->filePath(QStringLiteral("src.txt")), "标题\nbody");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    const QString to = m_dir->filePath(QStringLiteral("out/copy.txt"));

    auto opened = regular_file::Handle::open(from);
    QVERIFY(std::holds_alternative<regular_file::Handle>(opened));
    const regular_file::Handle& source = std::get<regular_file::Handle>(opened);
#ifdef Q_OS_WIN
    // The check's handle shares reading only: on Windows the document cannot change under it.
    if (change != QLatin1String("replace")) {
        QFile file(from);
        QVERIFY(!file.open(QIODevice::ReadWrite));
        const auto error = file_ops::copy_no_replace(source, to);
        QVERIFY2(!error, error ? qPrintable(error->message) : "");
        QCOMPARE(contents(to), QByteArray("标题\nbody"));
        return;
    }
#endif
    if (change == QLatin1String("append")) {
        QFile file(from);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("more") == 4);
    } else if (change == QLatin1String("rewrite")) {
        QFile file(from);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write("XX") == 2);
        file.close();
        // Same size; a modification time unlike the one seen at the check.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
    } else {
        const QString other = write_test_file(m_dir->filePath(QStringLiteral("other.txt")), "别的\nbody");
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(from).constData()) == 0);
    }

    const auto error = file_ops::copy_no_replace(source, to);
    QVERIFY(error.has_value());
    QVERIFY2(error->message.contains(from), qPrintable(error->message));
    QCOMPARE(entries(m_dir->filePath(QStringLiteral("out"))), QStringList());
}

void TestFileOps::names_the_file_name_encoding_cannot_hold_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("in_utf8");
    QTest::addColumn<bool>("in_latin1");

    QTest::newRow("ASCII") << QStringLiteral("report.txt") << false << false;
    QTest::newRow("Latin-1 letters") << QStringLiteral("Résumé.txt") << false << false;
    QTest::newRow("Chinese") << QStringLiteral("季度报告.txt") << false << true;
    QTest::newRow("a pair of surrogates") << QString::fromUtf16(u"\U0001F4C4.txt") << false << true;
    QTest::newRow("a NUL") << QStringLiteral("bad") + QChar(u'\0') + QStringLiteral("name.txt") << true << true;
    QTest::newRow("a lone high surrogate")
        << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral(".txt") << true << true;
    QTest::newRow("a lone low surrogate") << QString(QChar(0xDCC4)) + QStringLiteral("a.txt") << true << true;
}

void TestFileOps::names_the_file_name_encoding_cannot_hold()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 as they stand");
#else
    QFETCH(QString, name);
    QFETCH(bool, in_utf8);
    QFETCH(bool, in_latin1);

    QTextCodec* const system = QTextCodec::codecForLocale();
    const auto restore = qScopeGuard([system] { QTextCodec::setCodecForLocale(system); });
    for (const char* codec : {"UTF-8", "ISO-8859-1"}) {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(codec));
        const bool expected = QByteArray(codec) == "UTF-8" ? in_utf8 : in_latin1;
        QVERIFY2(regular_file::is_unencodable(name) == expected, codec);
        // What the answer stands for: the name does not come back from the encoding unchanged.
        QCOMPARE(QFile::decodeName(QFile::encodeName(name)) != name, expected);
    }
#endif
}

QTEST_GUILESS_MAIN(TestFileOps)
#include "test_file_ops.moc"
