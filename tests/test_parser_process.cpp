#include "base/diagnostics.h"
#include "parser/parser_process.h"
#include "reader/file_reader.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"
#include "tests/support/worker_records.h"
#include "worker/rename_thread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <signal.h>
#endif

namespace {

const QString PDF_DIR = QStringLiteral(TEST_DATA_DIR "/pdf");

// A stand-in parser that speaks the protocol: it dies on a path holding "crash" and answers
// "替身" for any other; before answering it runs the command in $HOOK, if any.
const QString FAKE_PARSER = QStringLiteral("while read -r request; do"
                                           "  case \"$request\" in *crash*) kill -SEGV $$;; esac;"
                                           "  [ -n \"$HOOK\" ] && sh -c \"$HOOK\";"
                                           "  printf '%s\\n' '{\"line\":\"替身\"}';"
                                           "done");

// Minutes of parsing in a few kilobytes: far past any limit or wait of these tests.
QByteArray very_slow_pdf()
{
    return pdf_with_page_content(QByteArray(8 << 20, ' '), 1024);
}

#ifndef Q_OS_WIN
// The fields of /proc/PID/stat after the command's name (which may hold spaces): state, parent, ...
QList<QByteArray> stat_fields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

qint64 child_of(qint64 parent)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && stat_fields(pid).value(1).toLongLong() == parent)
            return pid;
    }
    return 0;
}

bool holds_open(qint64 pid, const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : entries) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == canonical)
            return true;
    }
    return false;
}

// Gone, or a zombie that its new parent has not reaped yet.
bool has_ended(qint64 pid)
{
    const QList<QByteArray> fields = stat_fields(pid);
    return fields.isEmpty() || fields.at(0) == "Z" || fields.at(0) == "X";
}
#endif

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
    void title_candidates_come_as_read_in_process();
    void title_candidates_fail_as_first_lines_do();
    void giving_up_ends_a_slow_parse_at_once();
    void an_allocation_refused_in_the_parser_is_over_memory();
    void source_replaced_while_it_was_read_fails();
    void the_parser_ends_a_request_past_its_own_time_limit_data();
    void the_parser_ends_a_request_past_its_own_time_limit();
    void the_parsers_own_cut_fails_the_document_as_over_time();
#ifndef Q_OS_WIN
    // The parent-death signal is Linux's and the test finds the parser through /proc; on Windows
    // the program's job object ends the parser with it.
    void the_parser_ends_with_the_program_that_started_it_data();
    void the_parser_ends_with_the_program_that_started_it();
#endif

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
    QCOMPARE(items.at(0).status, RenameStatus::Failed);
    QVERIFY2(items.at(0).reason.startsWith(QStringLiteral("超出内存限制")) && items.at(0).reason.contains(memory_hog),
             qPrintable(items.at(0).reason));
    QCOMPARE(items.at(1).new_name, QStringLiteral("Annual Report of the Year.pdf"));
    QCOMPARE(items.at(2).status, RenameStatus::Failed);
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
        QCOMPARE(items.at(i).status, RenameStatus::Failed);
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
    QVERIFY2(outcome.failure->message.startsWith(QStringLiteral("无法启动解析进程"))
                 && outcome.failure->message.contains(missing),
             qPrintable(outcome.failure->message));
}

void TestParserProcess::title_candidates_come_as_read_in_process()
{
    ParserProcess parser;
    for (const QString& name :
         {QStringLiteral("larger-title.pdf"), QStringLiteral("damaged.pdf"), QStringLiteral("zero-pages.pdf")}) {
        const QString path = PDF_DIR + QLatin1Char('/') + name;
        TitleCandidates expected;
        QStringList expected_said;
        {
            const DiagnosticCapture said(DiagnosticCapture::Reach::KeptHere);
            expected = FileReader::read_title_candidates(path);
            expected_said = said.lines();
        }
        const DiagnosticCapture said(DiagnosticCapture::Reach::KeptHere);
        const ParserProcess::CandidatesOutcome outcome = parser.read_title_candidates(path);
        QCOMPARE(outcome.failure, std::nullopt);
        QCOMPARE(outcome.said, expected_said);
        QCOMPARE(outcome.candidates.property_title, expected.property_title);
        QCOMPARE(outcome.candidates.lines.size(), expected.lines.size());
        for (int i = 0; i < expected.lines.size(); ++i) {
            QCOMPARE(outcome.candidates.lines.at(i).text, expected.lines.at(i).text);
            QCOMPARE(outcome.candidates.lines.at(i).font_size, expected.lines.at(i).font_size);
        }
    }
    QCOMPARE(parser.read_title_candidates(PDF_DIR + QStringLiteral("/larger-title.pdf")).candidates.property_title,
             QStringLiteral("Survey draft 3"));
    // The same process goes on answering first lines.
    QCOMPARE(parser.read_first_line(PDF_DIR + QStringLiteral("/two-columns.pdf")).line,
             std::optional<QString>(QStringLiteral("Annual Report of the Year")));
}

void TestParserProcess::title_candidates_fail_as_first_lines_do()
{
    const QString slow = write_test_file(m_dir->filePath(QStringLiteral("slow.pdf")),
                                         pdf_with_page_content(QByteArray(8 << 20, ' '), 64));
    parse_protocol::Limits limits;
    limits.time_ms = 1000;
    ParserProcess parser(ParserProcess::default_program(), {}, limits);
    const ParserProcess::CandidatesOutcome over_time = parser.read_title_candidates(slow);
    QVERIFY(over_time.failure.has_value());
    QVERIFY2(over_time.failure->message.startsWith(QStringLiteral("超时")), qPrintable(over_time.failure->message));
    QVERIFY(over_time.candidates.lines.isEmpty());
    QCOMPARE(parser.read_title_candidates(PDF_DIR + QStringLiteral("/larger-title.pdf")).candidates.lines.size(), 4);

#ifndef Q_OS_WIN
    // The stand-in answers every request with a line, which is no answer to a title request.
    ParserProcess stand_in(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), FAKE_PARSER}, {});
    const QString crash = write_test_file(m_dir->filePath(QStringLiteral("crash.pdf")), "%PDF");
    const QString good = write_test_file(m_dir->filePath(QStringLiteral("good.pdf")), "%PDF");
    for (const auto& [path, reason] : {std::pair {crash, QStringLiteral("解析进程崩溃: '")},
                                       std::pair {good, QStringLiteral("解析进程崩溃: 无法识别的回复")}}) {
        const ParserProcess::CandidatesOutcome outcome = stand_in.read_title_candidates(path);
        QVERIFY(outcome.failure.has_value());
        QVERIFY2(outcome.failure->message.startsWith(reason), qPrintable(outcome.failure->message));
    }
    QCOMPARE(stand_in.read_first_line(good).line, std::optional<QString>(QStringLiteral("替身")));
#endif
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
    QVERIFY2(outcome.failure->message.startsWith(QStringLiteral("已停止")), qPrintable(outcome.failure->message));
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
    QVERIFY2(outcome.failure->message.startsWith(QStringLiteral("超出内存限制")), qPrintable(outcome.failure->message));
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
    QCOMPARE(items.at(0).status, RenameStatus::Failed);
    QVERIFY2(items.at(0).reason.contains(document), qPrintable(items.at(0).reason));
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
}

// The parser holds each request to its time limit without the program's help. The limit is each
// request's, not the process's: one that waited idle longer still works on the next.
void TestParserProcess::the_parser_ends_a_request_past_its_own_time_limit_data()
{
    QTest::addColumn<bool>("answers_first");
    QTest::newRow("first request") << false;
    QTest::newRow("after an answer and a longer wait") << true;
}

void TestParserProcess::the_parser_ends_a_request_past_its_own_time_limit()
{
    QFETCH(bool, answers_first);
    const int limit_ms = 200;
    const QString slow = write_test_file(m_dir->filePath(QStringLiteral("slow.pdf")), very_slow_pdf());
    QProcess parser;
    parser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    parser.start(ParserProcess::default_program(), parse_protocol::arguments({limit_ms, 0}));
    QVERIFY(parser.waitForStarted());
    const auto end_it = qScopeGuard([&parser] {
        parser.kill();
        parser.waitForFinished();
    });
    if (answers_first) {
        parser.write(parse_protocol::request(PDF_DIR + QStringLiteral("/two-columns.pdf")));
        parse_protocol::Reply reply;
        while (reply.kind != parse_protocol::Reply::Kind::Line && parser.waitForReadyRead(10000)) {
            while (parser.canReadLine())
                reply = parse_protocol::parse_reply(parser.readLine());
        }
        QCOMPARE(reply.text, QStringLiteral("Annual Report of the Year"));
        QVERIFY(!parser.waitForFinished(limit_ms + parse_protocol::DEADLINE_MARGIN_MS + 500));
    }
    parser.write(parse_protocol::request(slow));
    // A bound on waiting, not a measure: the cut comes after the limit and its margin.
    QVERIFY2(parser.waitForFinished(10000), "the parser still works on the document");
    QCOMPARE(parser.exitStatus(), QProcess::NormalExit);
    QCOMPARE(parser.exitCode(), parse_protocol::TIME_LIMIT_EXIT_CODE);
}

// The parser's own cut before the program's (whose thread was held up) fails the document as over
// time, not as a crash.
void TestParserProcess::the_parsers_own_cut_fails_the_document_as_over_time()
{
#ifdef Q_OS_WIN
    QSKIP("the stand-in that gives the parser a shorter limit is a POSIX shell script");
#endif
    const QString slow = write_test_file(m_dir->filePath(QStringLiteral("slow.pdf")), very_slow_pdf());
    parse_protocol::Limits limits;
    limits.time_ms = 600000;
    ParserProcess parser(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --time-limit-ms 200"), ParserProcess::default_program()},
        limits);
    QElapsedTimer timer;
    timer.start();
    const ParserProcess::Outcome outcome = parser.read_first_line(slow, [&timer] { return timer.elapsed() > 10000; });
    QVERIFY(outcome.failure.has_value());
    QVERIFY2(outcome.failure->message.startsWith(QStringLiteral("超时")), qPrintable(outcome.failure->message));
}

#ifndef Q_OS_WIN
// The program is killed while its parser works on a document that takes minutes: the parser must
// not run on, whichever thread started it.
void TestParserProcess::the_parser_ends_with_the_program_that_started_it_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("run, parser started by the worker's thread") << QStringList();
    QTest::newRow("dry run, parser started by the main thread") << QStringList {QStringLiteral("--dry-run")};
}

void TestParserProcess::the_parser_ends_with_the_program_that_started_it()
{
    QFETCH(QStringList, options);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    const QString slow = write_test_file(m_dir->filePath(QStringLiteral("slow.pdf")), very_slow_pdf());
    QProcess batch;
    batch.setProcessChannelMode(QProcess::ForwardedChannels);
    batch.start(QStringLiteral(CORVANEL_BINARY_DIR "/corvanel-batch"),
                options << QStringLiteral("--jsonl") << m_dir->filePath(QStringLiteral("records.jsonl"))
                        << m_dir->filePath(QStringLiteral("out")) << slow);
    QVERIFY(batch.waitForStarted());
    qint64 parser = 0;
    const auto clean_up = qScopeGuard([&batch, &parser] {
        batch.kill();
        batch.waitForFinished();
        if (parser != 0 && !has_ended(parser))
            ::kill(pid_t(parser), SIGKILL);
    });
    // The bounds below are on waiting, not measures.
    QVERIFY2(QTest::qWaitFor(
                 [&batch, &parser, &slow] {
                     if (parser == 0)
                         parser = child_of(batch.processId());
                     return parser != 0 && holds_open(parser, slow);
                 },
                 10000),
             "the parser did not start on the document");
    batch.kill();
    QVERIFY(batch.waitForFinished());
    QVERIFY2(QTest::qWaitFor([parser] { return has_ended(parser); }, 10000), "the parser runs on without the program");
}
#endif

QTEST_GUILESS_MAIN(TestParserProcess)
#include "test_parser_process.moc"
