#include "tests/support/test_files.h"
#include "tests/support/wine.h"
#include "tests/support/worker_records.h"
#include "worker/parser_process.h"
#include "worker/rename_thread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString PDF_DIR = QStringLiteral(TEST_DATA_DIR "/pdf");

// A stand-in parser that speaks the protocol: it dies on a path holding "crash" and answers
// "替身" for any other; before answering it runs the command in $HOOK, if any.
const QString FAKE_PARSER = QStringLiteral("while read -r request; do"
                                           "  case \"$request\" in *crash*) kill -SEGV $$;; esac;"
                                           "  [ -n \"$HOOK\" ] && sh -c \"$HOOK\";"
                                           "  printf '%s\\n' '{\"line\":\"替身\"}';"
                                           "done");

QList<RenameResult> run_batch(const QStringList& files,
                              const QString& out,
                              const QString& program,
                              const QStringList& arguments,
                              const parse_protocol::Limits& limits)
{
    RenameThread worker(files, out);
    worker.set_parser(program, arguments, limits);
    return records_of_run(worker);
}

} // namespace

// Documents parsed by third-party libraries are read in a process of their own, within a budget.
class TestParserProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void reads_documents_one_after_another();
    void documents_over_budget_fail_and_the_batch_goes_on();
    void a_crash_fails_one_document_and_the_parser_restarts();
    void missing_parser_fails_with_its_path();
    void giving_up_ends_a_slow_parse_at_once();
    void an_allocation_refused_in_the_parser_is_over_memory();
    void source_replaced_while_it_was_read_fails();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestParserProcess::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestParserProcess::reads_documents_one_after_another()
{
    ParserProcess parser;
    for (int round = 0; round < 2; ++round) {
        const ParserProcess::Outcome good = parser.read_first_line(PDF_DIR + QStringLiteral("/two-columns.pdf"));
        QCOMPARE(good.failure, std::nullopt);
        QCOMPARE(good.line, std::optional<QString>(QStringLiteral("Annual Report of the Year")));
        const ParserProcess::Outcome empty = parser.read_first_line(PDF_DIR + QStringLiteral("/zero-pages.pdf"));
        QCOMPARE(empty.failure, std::nullopt);
        QCOMPARE(empty.line, std::nullopt);
    }
}

// A few kilobytes each: five million "q" operators need gigabytes, 64 uses of 8 MB of blanks
// take seconds. After each, a good PDF must still be read, by a fresh parser process.
void TestParserProcess::documents_over_budget_fail_and_the_batch_goes_on()
{
    if (running_under_wine())
        QSKIP("Wine does not enforce a job object's memory limit");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    const QString memory_hog = write_test_file(m_dir->filePath(QStringLiteral("memory.pdf")),
                                               pdf_with_page_content(QByteArray("q ").repeated(5000000)));
    const QString slow = write_test_file(m_dir->filePath(QStringLiteral("slow.pdf")),
                                         pdf_with_page_content(QByteArray(8 << 20, ' '), 64));
    const QString good_source = PDF_DIR + QStringLiteral("/two-columns.pdf");
    QStringList files {memory_hog, good_source, slow, good_source};

    parse_protocol::Limits limits;
    limits.memory_bytes = 256LL * 1024 * 1024;
    limits.time_ms = 1000;
    const QList<RenameResult> items = run_batch(files, out, ParserProcess::default_program(), {}, limits);
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0).status, QStringLiteral("失败"));
    QVERIFY2(items.at(0).reason.startsWith(QStringLiteral("超出内存限制")) && items.at(0).reason.contains(memory_hog),
             qPrintable(items.at(0).reason));
    QCOMPARE(items.at(1).new_name, QStringLiteral("Annual Report of the Year.pdf"));
    QCOMPARE(items.at(2).status, QStringLiteral("失败"));
    QVERIFY2(items.at(2).reason.startsWith(QStringLiteral("超时")) && items.at(2).reason.contains(slow),
             qPrintable(items.at(2).reason));
    QCOMPARE(items.at(3).new_name, QStringLiteral("Annual Report of the Year_1.pdf"));
}

void TestParserProcess::a_crash_fails_one_document_and_the_parser_restarts()
{
#ifdef Q_OS_WIN
    QSKIP("the crashing stand-in parser is a POSIX shell script");
#endif
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    const QString crash = write_test_file(m_dir->filePath(QStringLiteral("crash.pdf")), "%PDF");
    const QString good = write_test_file(m_dir->filePath(QStringLiteral("good.docx")), "PK");

    const QList<RenameResult> items = run_batch(
        {crash, good, crash, good}, out, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), FAKE_PARSER}, {});
    QCOMPARE(items.size(), 4);
    for (int i : {0, 2}) {
        QCOMPARE(items.at(i).status, QStringLiteral("失败"));
        QVERIFY2(items.at(i).reason.startsWith(QStringLiteral("解析进程崩溃")), qPrintable(items.at(i).reason));
    }
    QCOMPARE(items.at(1).new_name, QStringLiteral("替身.docx"));
    QCOMPARE(items.at(3).new_name, QStringLiteral("替身_1.docx"));
}

void TestParserProcess::missing_parser_fails_with_its_path()
{
    const QString missing = m_dir->filePath(QStringLiteral("no-such-parser"));
    ParserProcess parser(missing, {}, {});
    const ParserProcess::Outcome outcome = parser.read_first_line(PDF_DIR + QStringLiteral("/two-columns.pdf"));
    QVERIFY(outcome.failure.has_value());
    QVERIFY2(outcome.failure->startsWith(QStringLiteral("无法启动解析进程")) && outcome.failure->contains(missing),
             qPrintable(*outcome.failure));
}

void TestParserProcess::giving_up_ends_a_slow_parse_at_once()
{
    const QString slow = write_test_file(m_dir->filePath(QStringLiteral("slow.pdf")),
                                         pdf_with_page_content(QByteArray(8 << 20, ' '), 64));
    ParserProcess parser;
    QElapsedTimer timer;
    timer.start();
    const ParserProcess::Outcome outcome = parser.read_first_line(slow, [&timer] { return timer.elapsed() > 200; });
    QVERIFY(outcome.failure.has_value());
    // Not "超时": it ended when asked, not at the time limit.
    QVERIFY2(outcome.failure->startsWith(QStringLiteral("已停止")), qPrintable(*outcome.failure));
    // The next document gets a fresh process.
    QCOMPARE(parser.read_first_line(PDF_DIR + QStringLiteral("/two-columns.pdf")).line,
             std::optional<QString>(QStringLiteral("Annual Report of the Year")));
}

// Memory that is reserved faster than the program's poll sees it grow is refused by the system:
// the parser says so before it goes, and the document fails as over its budget, not as a crash.
void TestParserProcess::an_allocation_refused_in_the_parser_is_over_memory()
{
#ifdef CORVANEL_SANITIZED
    QSKIP("sanitizers need far more address space than the limit leaves");
#endif
    if (running_under_wine())
        QSKIP("Wine does not enforce a job object's memory limit");
    const QString memory_hog = write_test_file(m_dir->filePath(QStringLiteral("memory.pdf")),
                                               pdf_with_page_content(QByteArray("q ").repeated(5000000)));
    parse_protocol::Limits limits;
    limits.memory_bytes = 64LL * 1024 * 1024 * 1024; // the poll never gets there first
    // A hard address-space limit of 400 MB, which the parser cannot raise.
    ParserProcess parser(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("ulimit -v 400000 && exec \"$0\""), ParserProcess::default_program()},
        limits);
    const ParserProcess::Outcome outcome = parser.read_first_line(memory_hog);
    QVERIFY(outcome.failure.has_value());
    QVERIFY2(outcome.failure->startsWith(QStringLiteral("超出内存限制")), qPrintable(*outcome.failure));
}

// The parser reads the document by its path while the worker holds it open: a file put in its
// place meanwhile must not have the line read from it name the document that is copied.
void TestParserProcess::source_replaced_while_it_was_read_fails()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    const QString document = write_test_file(m_dir->filePath(QStringLiteral("doc.pdf")), "%PDF original");
    const QString other = write_test_file(m_dir->filePath(QStringLiteral("other.pdf")), "%PDF other");

    qputenv("HOOK", QByteArray("mv '") + QFile::encodeName(other) + "' '" + QFile::encodeName(document) + "'");
    const QList<RenameResult> items
        = run_batch({document}, out, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), FAKE_PARSER}, {});
    qunsetenv("HOOK");
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).status, QStringLiteral("失败"));
    QVERIFY2(items.at(0).reason.contains(document), qPrintable(items.at(0).reason));
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestParserProcess)
#include "test_parser_process.moc"
