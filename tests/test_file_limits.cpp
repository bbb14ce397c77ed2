#include "tests/support/test_files.h"
#include "worker/file_ops.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

// File operations under a process resource limit, which only POSIX systems offer.
class TestFileLimits : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void copy_that_runs_out_of_space_leaves_nothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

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

void TestFileLimits::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileLimits::copy_that_runs_out_of_space_leaves_nothing()
{
    const QByteArray payload(256 * 1024, 'z');
    const QString from = write_test_file(m_dir->filePath(QStringLiteral("src.txt")), payload);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    const QString to = m_dir->filePath(QStringLiteral("out/copy.txt"));

    // A file-size limit below the payload makes the copy's writes fail as a full disk would.
    rlimit saved {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
    const auto error = file_ops::copy_no_replace(from, to);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    QVERIFY(error.has_value());
    QVERIFY2(error->message.contains(from) && error->message.contains(to), qPrintable(error->message));
    // The first write comes up short at the limit; the retry gets the system's reason.
    QVERIFY2(error->message.startsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(error->message));
    QCOMPARE(entries(m_dir->filePath(QStringLiteral("out"))), QStringList());
    QCOMPARE(contents(from), payload);
}

QTEST_GUILESS_MAIN(TestFileLimits)
#include "test_file_limits.moc"
