#include "base/regular_file.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"
#include "worker/file_ops.h"
#include "worker/staged_copy.h"

#include <QCryptographicHash>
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

struct Piece
{
    qint64 offset;
    qint64 length;
};
using Layout = QVector<Piece>;

constexpr qint64 MIB = 1024 * 1024;

// A file of `size` bytes holding data only in `pieces`, the rest left as holes (where the file
// system keeps them). Returns the bytes a reader of it gets.
QByteArray write_sparse_file(const QString& path, qint64 size, const Layout& pieces)
{
    QByteArray expected(int(size), '\0');
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return {};
    for (const Piece& piece : pieces) {
        QByteArray bytes(int(piece.length), Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char('a' + (piece.offset + i) % 23);
        if (!file.seek(piece.offset) || file.write(bytes) != bytes.size())
            return {};
        expected.replace(int(piece.offset), bytes.size(), bytes);
    }
    return expected;
}

#ifndef Q_OS_WIN
qint64 allocated_bytes(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
}
#endif

using DataPath = file_ops::StagedCopy::DataPath;

// The ways data can go into a copy here: the automatic choice and, on Linux, copy_file_range,
// which the automatic choice takes only on file systems that copy on their own side.
std::vector<DataPath> data_paths()
{
#ifdef Q_OS_WIN
    return {DataPath::Automatic};
#else
    return {DataPath::Automatic, DataPath::Kernel};
#endif
}

// The whole copy as copy_no_replace makes it, with the data going the way `path` says; the
// fingerprint is the copy's, taken while it was written.
std::optional<file_ops::FileOpError>
copy_by(const regular_file::Handle& source, const QString& to, DataPath path, FileFingerprint* fingerprint = nullptr)
{
    auto staged = file_ops::StagedCopy::write(source, to, path);
    if (auto* error = std::get_if<file_ops::FileOpError>(&staged))
        return *error;
    file_ops::StagedCopy& copy = std::get<file_ops::StagedCopy>(staged);
    if (fingerprint)
        *fingerprint = copy.fingerprint();
    std::vector<file_ops::StagedCopy*> group {&copy};
    if (auto error = file_ops::make_durable(group))
        return error;
    return copy.land();
}

} // namespace

Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(DataPath)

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
    void copy_keeps_holes_and_hashes_every_byte_data();
    void copy_keeps_holes_and_hashes_every_byte();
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
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<QString>("words");
    QTest::addColumn<DataPath>("path");
    for (const DataPath path : data_paths()) {
        const char* way = path == DataPath::Kernel ? ", by copy_file_range" : "";
        QTest::addRow("grown%s", way) << QStringLiteral("append") << false << QStringLiteral("被改动") << path;
        QTest::addRow("rewritten in place%s", way)
            << QStringLiteral("rewrite") << false << QStringLiteral("被改动") << path;
        QTest::addRow("shrunk%s", way) << QStringLiteral("truncate") << false << QStringLiteral("变短了") << path;
        // Where only holes follow, nothing is read that could come back short.
        QTest::addRow("shrunk into a hole%s", way)
            << QStringLiteral("truncate") << true << QStringLiteral("变短了") << path;
    }
#ifndef Q_OS_WIN
    // Windows refuses to replace a file that is open.
    QTest::newRow("replaced by another file")
        << QStringLiteral("replace") << false << QStringLiteral("被替换") << DataPath::Automatic;
#endif
}

// What was read (and named the copy) must be what is copied: a document changed between its
// check and its copy fails, and never more bytes than seen at the check are copied.
void TestFileOps::copy_refuses_a_source_changed_since_it_was_opened()
{
    QFETCH(QString, change);
    QFETCH(bool, sparse);
    QFETCH(QString, words);
    QFETCH(DataPath, path);
    const QString from = m_dir->filePath(QStringLiteral("src.txt"));
    const QByteArray original
        = sparse ? write_sparse_file(from, 2 * MIB, {{0, 4096}, {2 * MIB - 4096, 4096}}) : QByteArray("标题\nbody");
    if (!sparse)
        write_test_file(from, original);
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
        QCOMPARE(contents(to), original);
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
    } else if (change == QLatin1String("truncate")) {
        QVERIFY(QFile::resize(from, sparse ? MIB : 2));
    } else {
        const QString other = write_test_file(m_dir->filePath(QStringLiteral("other.txt")), "别的\nbody");
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(from).constData()) == 0);
    }

    const auto error = path == DataPath::Automatic ? file_ops::copy_no_replace(source, to) : copy_by(source, to, path);
    QVERIFY(error.has_value());
    QVERIFY2(error->message.contains(from) && error->message.contains(words), qPrintable(error->message));
    QCOMPARE(entries(m_dir->filePath(QStringLiteral("out"))), QStringList());
}

void TestFileOps::copy_keeps_holes_and_hashes_every_byte_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<Layout>("pieces");
    QTest::addColumn<DataPath>("path");
    for (const DataPath path : data_paths()) {
        const char* way = path == DataPath::Kernel ? ", by copy_file_range" : "";
        QTest::addRow("holes at start, middle and end%s", way)
            << 8 * MIB << Layout {{MIB, 64 * 1024}, {4 * MIB, 64 * 1024}} << path;
        QTest::addRow("data at both ends%s", way)
            << 8 * MIB << Layout {{0, 64 * 1024}, {8 * MIB - 64 * 1024, 64 * 1024}} << path;
        QTest::addRow("data in a last partial block%s", way) << 3 * MIB + 123 << Layout {{3 * MIB, 123}} << path;
        QTest::addRow("all hole%s", way) << 8 * MIB << Layout {} << path;
        // More than one buffer, so the kernel is asked more than once.
        QTest::addRow("no holes%s", way) << 3 * MIB + 5 << Layout {{0, 3 * MIB + 5}} << path;
        QTest::addRow("empty%s", way) << qint64(0) << Layout {} << path;
    }
}

// A sparse document's copy is as sparse, and its fingerprint, taken while it was written, is that
// of the bytes a reader of the landed copy gets, and of that very file.
void TestFileOps::copy_keeps_holes_and_hashes_every_byte()
{
    QFETCH(qint64, size);
    QFETCH(Layout, pieces);
    QFETCH(DataPath, path);
    const QString from = m_dir->filePath(QStringLiteral("sparse.bin"));
    const QByteArray expected = write_sparse_file(from, size, pieces);
    QCOMPARE(expected.size(), int(size));
    const QString to = m_dir->filePath(QStringLiteral("copy.bin"));

    auto opened = regular_file::Handle::open(from);
    QVERIFY(std::holds_alternative<regular_file::Handle>(opened));
    FileFingerprint fingerprint;
    const auto error = copy_by(std::get<regular_file::Handle>(opened), to, path, &fingerprint);
    QVERIFY2(!error, error ? qPrintable(error->message) : "");

    const QByteArray copied = contents(to);
    QCOMPARE(copied.size(), expected.size());
    QVERIFY(copied == expected);
    QCOMPARE(fingerprint.size, size);
    QCOMPARE(fingerprint.sha256.toHex(), QCryptographicHash::hash(copied, QCryptographicHash::Sha256).toHex());
    // The identity an undo compares with what stands at the name later.
    auto reopened = regular_file::Handle::open(to);
    QVERIFY(std::holds_alternative<regular_file::Handle>(reopened));
    const regular_file::Identity identity = std::get<regular_file::Handle>(reopened).identity();
    QCOMPARE(fingerprint.device, identity.device);
    QCOMPARE(fingerprint.inode, identity.inode);
    QVERIFY(identity.inode != 0);

#ifndef Q_OS_WIN
    // Holes are kept on Linux; a Windows copy is written whole.
    qint64 data = 0;
    for (const Piece& piece : pieces)
        data += piece.length;
    const qint64 source_bytes = allocated_bytes(from);
    if (data < size && source_bytes >= size)
        QSKIP("the file system of the temporary directory does not keep holes");
    // A little slack for a file system that allocates ahead of a write.
    QVERIFY2(
        allocated_bytes(to) <= source_bytes + 64 * 1024,
        qPrintable(QStringLiteral("%1 bytes on disk for a source of %2").arg(allocated_bytes(to)).arg(source_bytes)));
#endif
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
