// Text recognition of scanned first pages: the line rules, the committed image-only fixtures
// (tests/data/pdf/scan-*.pdf, written by make_scan_fixtures.cpp there; unmapped-font.pdf by
// make_fixtures.py), the time limit, a module or models that cannot be loaded, the worker's records
// and the parser process.

#include "bench/scan_pages.h"
#include "parser/parser_process.h"
#include "reader/file_reader.h"
#include "reader/ocr/ocr_line_rules.h"
#include "reader/ocr/ocr_session.h"
#include "reader/title_finder.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_files.h"
#include "tests/support/worker_records.h"
#include "worker/rename_thread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(TEST_DATA_DIR "/pdf/") + name;
}

// Copies a fixture into dir, so a run may rename it.
QString copy_fixture(const QString& name, const QString& dir)
{
    const QString path = QDir(dir).filePath(name);
    QFile::remove(path);
    return QFile::copy(fixture(name), path) ? path : QString();
}

QList<RenameResult> run_worker(const QStringList& files, const QString& output_dir, bool ocr)
{
    RenameThread worker(files, output_dir);
    worker.set_ocr_enabled(ocr);
    return records_of_run(worker);
}

} // namespace

class TestOcr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tidy_line_data();
    void tidy_line();
    void acceptable_line_data();
    void acceptable_line();
    void scanned_pages_data();
    void scanned_pages();
    void scanned_titles_data();
    void scanned_titles();
    void text_pdf_never_reaches_the_recogniser();
    void time_limit_cuts_a_slow_page();
    void missing_module_is_reported_once();
    void missing_models_are_unavailable();
    void worker_marks_recognised_names();
    void parser_process_recognises_within_its_budget();

private:
    bool m_available = false;
    QTemporaryDir m_dir;
};

void TestOcr::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const std::optional<QString> reason = ocr::OcrSession::unavailable_reason();
    m_available = !reason;
    if (reason)
        qWarning("OCR module unavailable, its cases are skipped: %s", qUtf8Printable(*reason));
}

void TestOcr::tidy_line_data()
{
    QTest::addColumn<QString>("recognised");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spaced-out ideographs joined")
        << QStringLiteral("房 屋 租 赁 合 同") << QStringLiteral("房屋租赁合同");
    QTest::newRow("space between digits and ideographs kept")
        << QStringLiteral("2026 年 度 报 告") << QStringLiteral("2026 年度报告");
    QTest::newRow("full-width punctuation joins too")
        << QStringLiteral("合 同 编 号 ： HT-1") << QStringLiteral("合同编号：HT-1");
    QTest::newRow("ASCII colon after an ideograph made full width")
        << QStringLiteral("合同编号: HT-1, 2") << QStringLiteral("合同编号：HT-1, 2");
    QTest::newRow("ASCII colon after Latin kept") << QStringLiteral("Ref: 12") << QStringLiteral("Ref: 12");
    QTest::newRow("two spaces are one word gap")
        << QStringLiteral("Service  Agreement") << QStringLiteral("Service Agreement");
    QTest::newRow("three spaces are a column gap")
        << QStringLiteral("Invoice   Date: 2027-03-15") << QStringLiteral("Invoice");
    QTest::newRow("leading gap is no column gap")
        << QStringLiteral("     Service Agreement\n") << QStringLiteral("Service Agreement");
    QTest::newRow("line feeds become spaces") << QStringLiteral("Annual\nReport\n") << QStringLiteral("Annual Report");
    QTest::newRow("nothing") << QStringLiteral(" \n ") << QString();
}

void TestOcr::tidy_line()
{
    QFETCH(QString, recognised);
    QFETCH(QString, expected);
    QCOMPARE(ocr::tidy_line(recognised), expected);
}

void TestOcr::acceptable_line_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("confidence");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("title") << QStringLiteral("Service Agreement") << 91 << true;
    QTest::newRow("Chinese title") << QStringLiteral("房屋租赁合同") << 88 << true;
    QTest::newRow("at the confidence floor") << QStringLiteral("Invoice") << ocr::MIN_LINE_CONFIDENCE << true;
    QTest::newRow("below it") << QStringLiteral("Invoice") << ocr::MIN_LINE_CONFIDENCE - 1 << false;
    QTest::newRow("one letter") << QStringLiteral("A") << 95 << false;
    QTest::newRow("rule or border") << QStringLiteral("—— —— ——") << 90 << false;
    QTest::newRow("more marks than letters") << QStringLiteral("'-.,~ab|") << 90 << false;
    QTest::newRow("header with a number") << QStringLiteral("合同编号：HT-2027-0415") << 80 << true;
}

void TestOcr::acceptable_line()
{
    QFETCH(QString, line);
    QFETCH(int, confidence);
    QFETCH(bool, acceptable);
    QCOMPARE(ocr::is_acceptable_line(line, confidence), acceptable);
}

void TestOcr::scanned_pages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected"); // empty: no line
    QTest::newRow("Latin title") << "scan-latin.pdf"
                                 << "Service Agreement";
    QTest::newRow("Chinese title") << "scan-chinese.pdf"
                                   << "房屋租赁合同";
    // Read as a person reads the page: the contract number stands first, as it does in text layers.
    QTest::newRow("header above the title") << "scan-header.pdf"
                                            << "合同编号：HT-2027-0415";
    QTest::newRow("blank scan") << "scan-blank.pdf"
                                << "";
    // A text layer of control characters only (a font without a Unicode mapping): no line is valid.
    QTest::newRow("text without a Unicode mapping") << "unmapped-font.pdf"
                                                    << "Service Agreement";
}

// OCR off gives what the text extractors give (nothing, silently); OCR on gives the printed line.
void TestOcr::scanned_pages()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const QString path = fixture(file);
    {
        StdoutCapture capture;
        QCOMPARE(FileReader::read_first_line(path), std::nullopt);
        QCOMPARE(capture.lines(), QStringList());
    }
    if (!m_available)
        QSKIP("no OCR module in this build");

    ocr::OcrSession session;
    StdoutCapture capture;
    const std::optional<FirstLine> line = FileReader::read_first_line_with_ocr(path, session);
    const QStringList lines = capture.lines();
    if (expected.isEmpty()) {
        QVERIFY(!line);
        QCOMPARE(lines, QStringList());
        return;
    }
    QVERIFY(line);
    QCOMPARE(line->text, expected);
    QVERIFY(line->recognised_by_ocr);
    QCOMPARE(lines, QStringList {QStringLiteral("使用OCR识别: ") + expected});
}

void TestOcr::scanned_titles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title"); // empty: none
    QTest::newRow("the title alone") << "scan-chinese.pdf"
                                     << "房屋租赁合同";
    QTest::newRow("a contract number above the title") << "scan-header.pdf"
                                                       << "技术服务协议";
    QTest::newRow("an official document's marks and header above its title") << "scan-gongwen.pdf"
                                                                             << "关于开展夏季爱国卫生运动的通知";
    QTest::newRow("blank scan") << "scan-blank.pdf"
                                << "";
}

// The title mode reads several lines of a scan, with their sizes, so that what stands above a
// title is passed over as on a page with text.
void TestOcr::scanned_titles()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    if (!m_available)
        QSKIP("no OCR module in this build");
    ocr::OcrSession session;
    StdoutCapture capture;
    const TitleCandidates candidates = FileReader::read_title_candidates(fixture(file), session);
    const title_finder::Found found = title_finder::find_title(candidates);
    if (title.isEmpty()) {
        QVERIFY(!found.chosen);
        return;
    }
    QVERIFY(candidates.recognised_by_ocr);
    QVERIFY(found.chosen);
    QCOMPARE(found.chosen->title, title);
    QCOMPARE(found.chosen->source, title_finder::Source::Ocr);
}

// A module that cannot even be found proves the recogniser is never asked for a page with text.
void TestOcr::text_pdf_never_reaches_the_recogniser()
{
    ocr::OcrSettings settings;
    settings.module_name = QStringLiteral("corvanel_ocr_absent");
    ocr::OcrSession session(settings);
    const QString path = fixture(QStringLiteral("cjk-cmap.pdf"));
    StdoutCapture capture;
    const std::optional<FirstLine> line = FileReader::read_first_line_with_ocr(path, session);
    QCOMPARE(capture.lines(), QStringList());
    QVERIFY(line);
    QCOMPARE(line->text, QStringLiteral("季度报告"));
    QVERIFY(!line->recognised_by_ocr);
    QVERIFY(!session.reported_unavailable());
}

// A page whose top band holds no acceptable line sends the recogniser through the band and then
// the whole page; a limit well below the time that takes cuts it, and the engine reads the next
// document as usual.
void TestOcr::time_limit_cuts_a_slow_page()
{
    if (!m_available)
        QSKIP("no OCR module in this build");
    QList<scan_pages::Line> noise;
    for (int i = 0; i < 60; ++i)
        noise.append({QString(90, QChar(u'~')), 9, false, false, 2});
    const QString slow = write_test_file(m_dir.filePath(QStringLiteral("slow.pdf")),
                                         scan_pages::image_only_pdf(scan_pages::render_page(noise, 150), 150));

    // Without a limit the page ends without a line, not cut short; how long it takes here sets the
    // limit below, so the cut falls inside the work on a fast machine as on a slow one.
    ocr::OcrSession unhurried;
    StdoutCapture quiet;
    QCOMPARE(FileReader::read_first_line_with_ocr(slow, unhurried), std::nullopt); // loads the models
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(FileReader::read_first_line_with_ocr(slow, unhurried), std::nullopt);
    const qint64 unhurried_ms = clock.elapsed();
    QCOMPARE(quiet.lines(), QStringList());

    ocr::OcrSettings settings;
    settings.time_limit_ms = int(std::max<qint64>(1, unhurried_ms / 4));
    ocr::OcrSession session(settings);
    StdoutCapture capture;
    QCOMPARE(FileReader::read_first_line_with_ocr(slow, session), std::nullopt);
    const std::optional<FirstLine> next
        = FileReader::read_first_line_with_ocr(fixture(QStringLiteral("scan-latin.pdf")), session);
    const QStringList lines = capture.lines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("OCR识别超时: '%1'").arg(slow));
    // The limit is per document: the clean page fits in it again only if it is fast enough.
    if (next) {
        QCOMPARE(next->text, QStringLiteral("Service Agreement"));
        QCOMPARE(lines.at(1), QStringLiteral("使用OCR识别: Service Agreement"));
    } else {
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("OCR识别超时: ")), qPrintable(lines.at(1)));
    }
}

void TestOcr::missing_module_is_reported_once()
{
    ocr::OcrSettings settings;
    settings.module_name = QStringLiteral("corvanel_ocr_absent");
    QVERIFY(ocr::OcrSession::unavailable_reason(settings));
    ocr::OcrSession session(settings);
    StdoutCapture capture;
    QCOMPARE(FileReader::read_first_line_with_ocr(fixture(QStringLiteral("scan-latin.pdf")), session), std::nullopt);
    QCOMPARE(FileReader::read_first_line_with_ocr(fixture(QStringLiteral("scan-chinese.pdf")), session), std::nullopt);
    const QStringList lines = capture.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("OCR不可用: 找不到模块 corvanel_ocr_absent")),
             qPrintable(lines.first()));
}

void TestOcr::missing_models_are_unavailable()
{
    if (!m_available)
        QSKIP("no OCR module in this build");
    QTemporaryDir empty;
    const QByteArray saved = qgetenv("TESSDATA_PREFIX");
    const bool was_set = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    // Tesseract's own default folder comes from this variable when it is set.
    qputenv("TESSDATA_PREFIX", QFile::encodeName(empty.path()));
    ocr::OcrSettings settings;
    settings.model_dirs = QStringList {empty.path()};
    ocr::OcrSession session(settings);
    const auto result = session.recognise_first_line(fixture(QStringLiteral("scan-latin.pdf")));
    if (was_set)
        qputenv("TESSDATA_PREFIX", saved);
    else
        qunsetenv("TESSDATA_PREFIX");
    const auto* error = std::get_if<ocr::OcrError>(&result);
    QVERIFY(error);
    QCOMPARE(error->kind, ocr::OcrError::Kind::Unavailable);
    QVERIFY2(error->message.startsWith(QStringLiteral("找不到OCR语言模型 chi_sim+eng")), qPrintable(error->message));
    QVERIFY(error->message.contains(empty.path()));
}

void TestOcr::worker_marks_recognised_names()
{
    if (!m_available)
        QSKIP("no OCR module in this build");
    QTemporaryDir source;
    QTemporaryDir out;
    const QStringList files = {copy_fixture(QStringLiteral("scan-chinese.pdf"), source.path()),
                               copy_fixture(QStringLiteral("cjk-cmap.pdf"), source.path())};

    const QList<RenameResult> off = run_worker(files, out.path(), false);
    QCOMPARE(off.size(), 2);
    QCOMPARE(off.at(0).status, RenameStatus::Skipped);
    QCOMPARE(off.at(0).reason, QStringLiteral("首行为空或无法读取"));
    QVERIFY(!off.at(0).first_line_by_ocr);

    QTemporaryDir out_on;
    const QList<RenameResult> on = run_worker(files, out_on.path(), true);
    QCOMPARE(on.size(), 2);
    QCOMPARE(on.at(0).status, RenameStatus::Success);
    QCOMPARE(on.at(0).first_line, QStringLiteral("房屋租赁合同"));
    QCOMPARE(on.at(0).new_name, QStringLiteral("房屋租赁合同.pdf"));
    QCOMPARE(on.at(0).reason, OCR_REASON);
    QVERIFY(on.at(0).first_line_by_ocr);
    QVERIFY(QFile::exists(QDir(out_on.path()).filePath(QStringLiteral("房屋租赁合同.pdf"))));
    // A document with text is read as always, with nothing added to its record.
    QCOMPARE(on.at(1).status, RenameStatus::Success);
    QCOMPARE(on.at(1).reason, QString());
    QVERIFY(!on.at(1).first_line_by_ocr);
}

// OCR is third-party parsing too: the parser process does it, keeps its models for the next
// document, and the budget of the document covers it.
void TestOcr::parser_process_recognises_within_its_budget()
{
    if (!m_available)
        QSKIP("no OCR module in this build");
    {
        ParserProcess parser;
        StdoutCapture capture;
        const ParserProcess::Outcome chinese
            = parser.read_first_line(fixture(QStringLiteral("scan-chinese.pdf")), {}, true);
        const ParserProcess::Outcome latin
            = parser.read_first_line(fixture(QStringLiteral("scan-latin.pdf")), {}, true);
        const ParserProcess::Outcome off = parser.read_first_line(fixture(QStringLiteral("scan-latin.pdf")));
        const ParserProcess::Outcome text = parser.read_first_line(fixture(QStringLiteral("cjk-cmap.pdf")), {}, true);
        QCOMPARE(chinese.failure, std::nullopt);
        QCOMPARE(chinese.line, std::optional<QString>(QStringLiteral("房屋租赁合同")));
        QVERIFY(chinese.recognised_by_ocr);
        QCOMPARE(latin.line, std::optional<QString>(QStringLiteral("Service Agreement")));
        QVERIFY(latin.recognised_by_ocr);
        QCOMPARE(off.failure, std::nullopt);
        QCOMPARE(off.line, std::nullopt);
        QCOMPARE(text.line, std::optional<QString>(QStringLiteral("季度报告")));
        QVERIFY(!text.recognised_by_ocr);
        QCOMPARE(capture.lines(),
                 QStringList(
                     {QStringLiteral("使用OCR识别: 房屋租赁合同"), QStringLiteral("使用OCR识别: Service Agreement")}));
    }

    QList<scan_pages::Line> noise;
    for (int i = 0; i < 60; ++i)
        noise.append({QString(90, QChar(u'~')), 9, false, false, 2});
    const QString slow = write_test_file(m_dir.filePath(QStringLiteral("slow-apart.pdf")),
                                         scan_pages::image_only_pdf(scan_pages::render_page(noise, 150), 150));
    parse_protocol::Limits limits;
    limits.time_ms = 100; // less than loading the models alone takes
    ParserProcess hurried(ParserProcess::default_program(), {}, limits);
    const ParserProcess::Outcome cut = hurried.read_first_line(slow, {}, true);
    QCOMPARE(cut.line, std::nullopt);
    QVERIFY(cut.failure);
    QVERIFY2(cut.failure->message.startsWith(QStringLiteral("超时")), qPrintable(cut.failure->message));
}

QTEST_MAIN(TestOcr)
#include "test_ocr.moc"
