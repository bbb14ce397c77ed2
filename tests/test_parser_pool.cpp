#include "parser/parser_pool.h"
#include "parser/parser_process.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"
#include "worker/batch_preview.h"
#include "worker/rename_thread.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString PDF_DIR = QStringLiteral(TEST_DATA_DIR "/pdf");

// A stand-in parser that dies on a path holding "crash" and answers "替身" for any other.
const QString FAKE_PARSER = QStringLiteral("while read -r request; do"
                                           "  case \"$request\" in *crash*) kill -SEGV $$;; esac;"
                                           "  printf '%s\\n' '{\"line\":\"替身\"}';"
                                           "done");

struct Parser
{
    QString program;
    QStringList arguments;
    parse_protocol::Limits limits;
};

// Small enough that the memory hog below goes over it within a second or two.
parse_protocol::Limits tight_limits()
{
    parse_protocol::Limits limits;
    limits.memory_bytes = 256LL * 1024 * 1024;
    return limits;
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What stands in the middle of the corpus: a PDF of four bytes, one that goes over its budget,
// or one that crashes the stand-in parser.
enum class Trouble { Truncated, OverBudget, Crash };

// A list of PDFs and text files with titles that repeat, a troublesome document among them, in `dir`.
QStringList mixed_corpus(const QString& dir, Trouble trouble)
{
    QDir().mkpath(dir);
    const QDir folder(dir);
    const QByteArray two_columns = file_bytes(PDF_DIR + QStringLiteral("/two-columns.pdf"));
    const QByteArray larger_title = file_bytes(PDF_DIR + QStringLiteral("/larger-title.pdf"));
    const QByteArray hog
        = trouble == Trouble::OverBudget ? pdf_with_page_content(QByteArray("q ").repeated(5000000)) : "%PDF";
    QStringList files;
    const auto add
        = [&](const QString& name, const QByteArray& bytes) { files << write_test_file(folder.filePath(name), bytes); };
    for (int i = 0; i < 3; ++i) {
        add(QStringLiteral("report%1.pdf").arg(i), two_columns);
        add(QStringLiteral("note%1.txt").arg(i), "季度报告\n正文\n");
        add(QStringLiteral("larger%1.pdf").arg(i), larger_title);
    }
    add(trouble == Trouble::Crash ? QStringLiteral("crash.pdf") : QStringLiteral("trouble.pdf"), hog);
    add(QStringLiteral("empty.pdf"), file_bytes(PDF_DIR + QStringLiteral("/zero-pages.pdf")));
    for (int i = 3; i < 6; ++i) {
        add(QStringLiteral("report%1.pdf").arg(i), two_columns);
        add(QStringLiteral("note%1.txt").arg(i), "季度报告\n");
    }
    add(QStringLiteral("damaged.pdf"), file_bytes(PDF_DIR + QStringLiteral("/damaged.pdf")));
    add(QStringLiteral("last.pdf"), two_columns);
    return files;
}

// A record as text, its paths written relative to `root`, so that two corpora compare.
QString record_text(const RenameResult& record, const QString& root)
{
    return QStringList {QString::number(record.index),
                        record.original_name,
                        status_word(record.status),
                        record.first_line,
                        record.new_name,
                        record.reason,
                        record.detail,
                        record.first_line_by_ocr ? QStringLiteral("ocr") : QString()}
        .join(QLatin1Char('|'))
        .replace(root, QStringLiteral("<root>"));
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct RunOutcome
{
    QStringList records;
    QStringList reading; // the documents announced by reading_started, in order
};

// A run over `files` with `jobs` processes; with `stop_at`, stopped when that document is taken up.
RunOutcome run(const QStringList& files,
               const QString& out,
               TransferMode mode,
               TitleMode title,
               int jobs,
               const Parser& parser,
               const QString& root,
               int stop_at = 0)
{
    RunOutcome outcome;
    RenameThread worker(files, out);
    worker.set_transfer_mode(mode);
    worker.set_title_mode(title);
    worker.set_parser(parser.program, parser.arguments, parser.limits);
    worker.set_jobs(jobs);
    QObject::connect(
        &worker,
        &RenameThread::reading_started,
        &worker,
        [&](int current, int, const QString& name) {
            outcome.reading << QStringLiteral("%1 %2").arg(current).arg(name);
            if (current == stop_at)
                worker.request_stop();
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker,
        &RenameThread::item_completed,
        &worker,
        [&](const RenameResult& record) { outcome.records << record_text(record, root); },
        Qt::DirectConnection);
    worker.start();
    worker.wait();
    return outcome;
}

QStringList dry_run(
    const QStringList& files, const QString& out, TransferMode mode, TitleMode title, int jobs, const Parser& parser)
{
    BatchPreview preview(files, out, mode, false, title);
    preview.read_with(jobs, {}, parser.program, parser.arguments, parser.limits);
    QStringList records;
    while (!preview.at_end())
        records << record_text(preview.next().step.record, QFileInfo(out).path());
    return records;
}

} // namespace

// Several parser processes read ahead while names, records and changes keep the list's order:
// whatever the number of processes, a batch gives what one process gives.
class TestParserPool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void processes_give_the_records_of_one_data();
    void processes_give_the_records_of_one();
    void stop_ends_after_the_document_in_hand_data();
    void stop_ends_after_the_document_in_hand();
    void a_document_replaced_after_its_read_is_read_again();
    void default_size_keeps_to_half_the_memory_data();
    void default_size_keeps_to_half_the_memory();
    void batch_jobs_option_data();
    void batch_jobs_option();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestParserPool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestParserPool::cleanup()
{
    m_dir.reset();
}

void TestParserPool::processes_give_the_records_of_one_data()
{
    QTest::addColumn<bool>("dry");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("title");
    QTest::addColumn<int>("trouble");
    const int copy = int(TransferMode::Copy);
    const int move = int(TransferMode::Move);
    const int first_line = int(TitleMode::FirstLine);
    const int smart = int(TitleMode::Smart);
    const int truncated = int(Trouble::Truncated);
    const int over_budget = int(Trouble::OverBudget);
    QTest::newRow("run, copies") << false << copy << first_line << truncated;
    QTest::newRow("dry run, smart title") << true << copy << smart << truncated;
    QTest::newRow("run, copies, over budget") << false << copy << first_line << over_budget;
    QTest::newRow("run, moves, over budget") << false << move << first_line << over_budget;
    QTest::newRow("run, smart title, over budget") << false << copy << smart << over_budget;
    QTest::newRow("dry run, copies, over budget") << true << copy << first_line << over_budget;
    QTest::newRow("dry run, moves, smart title, over budget") << true << move << smart << over_budget;
#ifndef Q_OS_WIN
    QTest::newRow("run, crash") << false << copy << first_line << int(Trouble::Crash);
    QTest::newRow("dry run, crash") << true << copy << first_line << int(Trouble::Crash);
#endif
}

void TestParserPool::processes_give_the_records_of_one()
{
    QFETCH(bool, dry);
    QFETCH(int, mode);
    QFETCH(int, title);
    QFETCH(int, trouble);
    if (Trouble(trouble) == Trouble::OverBudget && running_under_wine())
        QSKIP("Wine does not enforce a job object's memory limit");
    const Parser parser = Trouble(trouble) == Trouble::Crash
        ? Parser {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), FAKE_PARSER}, {}}
        : Parser {ParserProcess::default_program(), {}, tight_limits()};
    QStringList records[2];
    QStringList landed[2];
    const int jobs[2] = {1, 4};
    for (int side = 0; side < 2; ++side) {
        const QString root = m_dir->filePath(QString::number(side));
        const QStringList files = mixed_corpus(root + QStringLiteral("/src"), Trouble(trouble));
        const QString out = root + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(out));
        // Names taken before the batch: the probe passes over them.
        write_test_file(out + QStringLiteral("/季度报告.txt"), "已有\n");
        write_test_file(out + QStringLiteral("/Annual Report of the Year_1.pdf"), "%PDF");
        if (dry)
            records[side] = dry_run(files, out, TransferMode(mode), TitleMode(title), jobs[side], parser);
        else
            records[side] = run(files, out, TransferMode(mode), TitleMode(title), jobs[side], parser, root).records;
        landed[side] = entries(out) + entries(root + QStringLiteral("/src"));
    }
    QCOMPARE(records[1], records[0]);
    QCOMPARE(landed[1], landed[0]);
    // The corpus does what it is for: collisions, and the misbehaving document failing alone.
    QCOMPARE(records[0].size(), 19);
    const QString misbehaving = records[0].at(9);
    const QString reason[] = {QString(), QStringLiteral("|超出内存限制"), QStringLiteral("|解析进程崩溃")};
    QVERIFY2(!misbehaving.contains(QStringLiteral("|成功|")) && misbehaving.contains(reason[trouble]),
             qPrintable(misbehaving));
    QVERIFY2(records[0].filter(QStringLiteral("_2.")).size() >= 2, qPrintable(records[0].join(u'\n')));
    QVERIFY2(records[0].last().contains(QStringLiteral("|成功|")), qPrintable(records[0].last()));
}

void TestParserPool::stop_ends_after_the_document_in_hand_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("stop_at");
    QTest::newRow("copies, stopped at the 5th") << int(TransferMode::Copy) << 5;
    QTest::newRow("moves, stopped at the 12th") << int(TransferMode::Move) << 12;
    QTest::newRow("copies, stopped at the first") << int(TransferMode::Copy) << 1;
}

void TestParserPool::stop_ends_after_the_document_in_hand()
{
    QFETCH(int, mode);
    QFETCH(int, stop_at);
    const Parser parser {ParserProcess::default_program(), {}, tight_limits()};
    RunOutcome outcomes[2];
    QStringList landed[2];
    const int jobs[2] = {1, 4};
    for (int side = 0; side < 2; ++side) {
        const QString root = m_dir->filePath(QString::number(side));
        const QStringList files = mixed_corpus(root + QStringLiteral("/src"), Trouble::Truncated);
        const QString out = root + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(out));
        outcomes[side] = run(files, out, TransferMode(mode), TitleMode::FirstLine, jobs[side], parser, root, stop_at);
        landed[side] = entries(out) + entries(root + QStringLiteral("/src"));
    }
    QCOMPARE(outcomes[0].records.size(), stop_at);
    QCOMPARE(outcomes[0].reading.size(), stop_at);
    QCOMPARE(outcomes[1].records, outcomes[0].records);
    QCOMPARE(outcomes[1].reading, outcomes[0].reading);
    // Nothing read ahead past the stop landed, in the output or among the sources.
    QCOMPARE(landed[1], landed[0]);
}

// The pool may read a document before the worker opens it: a document replaced in between is
// named after its own text, not after the text of the file that stood there at the read.
void TestParserPool::a_document_replaced_after_its_read_is_read_again()
{
    const QString path = write_test_file(m_dir->filePath(QStringLiteral("doc.pdf")),
                                         file_bytes(PDF_DIR + QStringLiteral("/two-columns.pdf")));
    ParserPool pool({ParserPool::Request {path, false, false}}, 2, ParserProcess::default_program(), {}, {});
    // Time for the read ahead of the file that stands there now.
    QThread::msleep(1500);
    const QString replacement = write_test_file(m_dir->filePath(QStringLiteral("other.pdf")),
                                                file_bytes(PDF_DIR + QStringLiteral("/larger-title.pdf")));
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(replacement, path));
    auto opened = regular_file::Handle::open(path);
    QVERIFY(std::holds_alternative<regular_file::Handle>(opened));
    const ParserPool::Result result
        = pool.take(0, {path, false, false}, std::get<regular_file::Handle>(opened).identity());
    QCOMPARE(result.line.failure, std::nullopt);
    ParserProcess alone;
    QCOMPARE(result.line.line, alone.read_first_line(path).line);
    QVERIFY(result.line.line != alone.read_first_line(PDF_DIR + QStringLiteral("/two-columns.pdf")).line);
}

void TestParserPool::default_size_keeps_to_half_the_memory_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("expected");
    QTest::newRow("small budgets: one per core, at most 8")
        << qint64(1024 * 1024) << std::clamp(QThread::idealThreadCount(), 1, 8);
    QTest::newRow("a budget beyond any machine: one") << (qint64(1) << 60) << 1;
}

void TestParserPool::default_size_keeps_to_half_the_memory()
{
    QFETCH(qint64, budget);
    QFETCH(int, expected);
    QCOMPARE(ParserPool::default_size(budget), expected);
}

void TestParserPool::batch_jobs_option_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::newRow("run") << QStringList();
    QTest::newRow("dry run") << QStringList {QStringLiteral("--dry-run")};
    QTest::newRow("smart title") << QStringList {QStringLiteral("--title"), QStringLiteral("smart")};
}

void TestParserPool::batch_jobs_option()
{
    QFETCH(QStringList, mode);
    const QString program = QStringLiteral(CORVANEL_BINARY_DIR "/corvanel-batch");
    QByteArray records[2];
    for (int side = 0; side < 2; ++side) {
        const QString root = m_dir->filePath(QString::number(side));
        const QStringList files = mixed_corpus(root + QStringLiteral("/src"), Trouble::Truncated);
        const QString out = root + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(out));
        const QString jsonl = root + QStringLiteral("/records.jsonl");
        QProcess process;
        process.start(program,
                      QStringList {QStringLiteral("--jobs"), side == 0 ? QStringLiteral("1") : QStringLiteral("4")}
                          + mode + QStringList {QStringLiteral("--jsonl"), jsonl, out} + files);
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        records[side] = file_bytes(jsonl).replace(QFile::encodeName(root), "<root>");
    }
    QVERIFY(!records[0].isEmpty());
    QCOMPARE(records[1], records[0]);

    for (const QString& wrong : {QStringLiteral("0"), QStringLiteral("many"), QStringLiteral("-2")}) {
        QProcess process;
        process.start(
            program,
            QStringList {QStringLiteral("--jobs"), wrong} + mode
                + QStringList {QStringLiteral("--jsonl"), m_dir->filePath(QStringLiteral("r.jsonl")), m_dir->path()});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
    }
}

QTEST_GUILESS_MAIN(TestParserPool)
#include "test_parser_pool.moc"
