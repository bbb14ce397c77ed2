// The PDF reader over real files, through the Poppler and MuPDF modules loaded at run time.
//
// The PDFs are written here with QPdfWriter in WenQuanYi Micro Hei: with that font QPdfWriter
// writes a ToUnicode map that extractors read back as the characters drawn. Only what QPdfWriter
// cannot make is a committed fixture (tests/data/pdf, see make_fixtures.py there).

#include "reader/file_reader.h"
#include "reader/pdf/encoding_detector.h"
#include "reader/pdf/pdf_module_extractor.h"
#include "reader/pdf/pdf_reader_services.h"
#include "tests/support/stdout_capture.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

// Checks that the first meaningful line of a PDF comes out right, and that stdout carries exactly
// the expected messages. Some tests go through FileReader with only a path; others build the two
// module extractors and an encoding detector themselves and hand them to pdf::read_first_line,
// which lets a test hide or break one module by giving it another search directory. A third group
// asks a single module for raw page text, where no fallback can cover for it. Tests that check
// output start a StdoutCapture just before the calls they measure, after the input has been
// written.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using Pages = QList<QStringList>;

// initTestCase checks that this family is installed, because QFont would otherwise silently
// substitute another font and the tests would fail on text that was never mapped back properly.
const QString FONT_FAMILY = QStringLiteral("WenQuanYi Micro Hei");
// HINT and INSTALL are printed as a pair, in this order, whenever the Poppler module cannot be
// loaded. The tests compare them whole, so a change of wording in the reader must be made here
// too.
const QString HINT = QStringLiteral("提示: 建议安装Poppler以获得更好的PDF中文支持");
const QString INSTALL = QStringLiteral("安装命令: sudo apt-get install libpoppler-cpp0v5 poppler-data");

// One page per entry, each line drawn below the previous one. A page without lines gets a
// filled rectangle, so it has content but no text.
void write_pdf(const QString& path, const Pages& pages)
{
    // The painter is declared after the writer and so is destroyed first, which ends the painting
    // and completes the PDF before this function returns. Callers read the file straight away and
    // rely on that order.
    QPdfWriter writer(path);
    // At 72 dots per inch one unit is one point, so the positions below are in points and a step
    // of 24 leaves room for the 14-point font.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(FONT_FAMILY);
    font.setPointSize(14);
    painter.setFont(font);
    for (int page = 0; page < pages.size(); ++page) {
        // The writer starts with a page already open, so a new one is begun only from the second
        // entry on; otherwise page_text(0) would meet a blank page.
        if (page > 0)
            writer.newPage();
        if (pages.at(page).isEmpty())
            painter.fillRect(QRect(40, 40, 200, 100), Qt::darkBlue);
        // drawText takes y as the baseline, so three lines sit at 60, 84 and 108.
        int y = 60;
        for (const QString& line : pages.at(page)) {
            painter.drawText(40, y, line);
            y += 24;
        }
    }
}

QString fixture(const QString& name)
{
    return QStringLiteral(TEST_DATA_DIR "/pdf/") + name;
}

// Runs one extractor by hand through open, page count and text of page index 0, passing on the
// first error it meets. The pages argument is written only once the count succeeds, so a caller's
// starting value survives an earlier failure. The document is closed on return; the text is handed
// back by value.
pdf::PdfResult<std::optional<QString>>
first_page_text(pdf::PdfTextExtractor& extractor, const QString& path, int& pages)
{
    auto opened = extractor.open(path);
    if (auto* error = std::get_if<pdf::PdfError>(&opened))
        return *error;
    auto& document = std::get<std::unique_ptr<pdf::PdfDocument>>(opened);
    const auto count = document->page_count();
    if (auto* error = std::get_if<pdf::PdfError>(&count))
        return *error;
    pages = std::get<int>(count);
    return document->page_text(0);
}

} // namespace

// Qt Test runs the slots in declared order, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row.
class TestPdfFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void written_pdfs_data();
    void written_pdfs();
    void fixtures_data();
    void fixtures();
    void modules_read_only_the_first_page_data();
    void modules_read_only_the_first_page();
    void poppler_reads_predefined_cmaps();
    void first_line_in_reading_order_data();
    void first_line_in_reading_order();
    void poppler_keeps_columns_apart();
    void missing_primary_module();
    void broken_primary_module();
    void missing_both_modules();
    void concurrent_calls();

private:
    // One directory serves the whole run, not one per test, so files stay until the end. Tests
    // must therefore use different file names, and none may create gone.pdf, which a fixtures row
    // needs to be absent.
    QTemporaryDir m_dir;
};

// Runs once before the other slots; if a check fails here, Qt Test runs none of them.
void TestPdfFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFontDatabase().families().contains(FONT_FAMILY), "fonts-wqy-microhei is not installed");
}

void TestPdfFiles::written_pdfs_data()
{
    QTest::addColumn<Pages>("pages");
    // An empty optional means that no title was found. Storing this type in a test table is what
    // needs the metatype declaration at the top.
    QTest::addColumn<std::optional<QString>>("expected");

    // The spaces around the title are really drawn, so the row shows that they are stripped from
    // the result.
    QTest::newRow("chinese title") << Pages {{QStringLiteral("  季度报告 2024  "), QStringLiteral("正文第二行")}}
                                   << std::optional<QString>(QStringLiteral("季度报告 2024"));
    QTest::newRow("latin title") << Pages {{QStringLiteral("Annual Report"), QStringLiteral("Body text")}}
                                 << std::optional<QString>(QStringLiteral("Annual Report"));
    // U+3000 is the ideographic space: a line of those and a line of ASCII spaces both count as
    // blank, so the third line is the answer.
    QTest::newRow("leading blank lines") << Pages {{QStringLiteral("\u3000\u3000"),
                                                    QStringLiteral("    "),
                                                    QStringLiteral("项目计划 Plan")}}
                                         << std::optional<QString>(QStringLiteral("项目计划 Plan"));
    // Four full stops are not blank but are still no title, so the search moves on to the second
    // line.
    QTest::newRow("invalid first line") << Pages {{QStringLiteral("。。。。"), QStringLiteral("第二行 Title")}}
                                        << std::optional<QString>(QStringLiteral("第二行 Title"));
    // Page 1 holds only the rectangle. The result stays empty because the text on page 2 is not
    // looked for.
    QTest::newRow("text only on page 2") << Pages {{}, {QStringLiteral("Page two")}} << std::optional<QString>();
    QTest::newRow("no text at all") << Pages {{}} << std::optional<QString>();
}

void TestPdfFiles::written_pdfs()
{
    QFETCH(Pages, pages);
    QFETCH(std::optional<QString>, expected);

    // The row's name becomes the file name, such as "latin title.pdf", so rows do not overwrite
    // one another.
    const QString path = m_dir.filePath(QStringLiteral("%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag())));
    write_pdf(path, pages);

    StdoutCapture capture;
    const std::optional<QString> result = FileReader::_read_pdf_first_line(path);
    // Silence matters here even for pages without text: finding no title is neither a failure nor
    // a reason to print the install hint.
    QCOMPARE(capture.lines(), QStringList());
    QCOMPARE(result, expected);
}

void TestPdfFiles::fixtures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<QString>>("expected");
    // Holds the beginning of each line expected on stdout, in order; an empty list demands no
    // output at all.
    QTest::addColumn<QStringList>("line_starts");

    QTest::newRow("zero pages") << fixture(QStringLiteral("zero-pages.pdf")) << std::optional<QString>()
                                << QStringList();
    // Poppler drops the carriage returns, so the page is one line.
    QTest::newRow("carriage returns only")
        << fixture(QStringLiteral("cr-only-line-ends.pdf"))
        << std::optional<QString>(QStringLiteral("Title lineSecond line")) << QStringList();
    QTest::newRow("predefined chinese cmap") << fixture(QStringLiteral("cjk-cmap.pdf"))
                                             << std::optional<QString>(QStringLiteral("季度报告")) << QStringList();
    const QString damaged = fixture(QStringLiteral("damaged.pdf"));
    // Both libraries are tried on a file neither can read, and each reports its own failure,
    // Poppler first.
    QTest::newRow("damaged") << damaged << std::optional<QString>()
                             << QStringList {QStringLiteral("Poppler读取失败: "), QStringLiteral("MuPDF读取失败: ")};
    // An owner password only restricts what may be done with the document; it opens without one,
    // so the title is read and nothing is printed.
    QTest::newRow("owner password only") << fixture(QStringLiteral("owner-password.pdf"))
                                         << std::optional<QString>(QStringLiteral("Confidential Minutes"))
                                         << QStringList();
    // Neither library is asked for anything past the lock.
    const QString locked = fixture(QStringLiteral("user-password.pdf"));
    QTest::newRow("user password") << locked << std::optional<QString>()
                                   << QStringList {
                                          QStringLiteral("Poppler读取失败: 文档需要打开密码: '%1'").arg(locked),
                                          QStringLiteral("MuPDF读取失败: 文档需要打开密码: '%1'").arg(locked)};
    // Nothing creates this file. For Poppler the whole message is given, path included; for MuPDF
    // only the fixed part.
    const QString missing = m_dir.filePath(QStringLiteral("gone.pdf"));
    QTest::newRow("missing file")
        << missing << std::optional<QString>()
        << QStringList {QStringLiteral("Poppler读取失败: No such file or directory: '%1'").arg(missing),
                        QStringLiteral("MuPDF读取失败: ")};
}

void TestPdfFiles::fixtures()
{
    QFETCH(QString, path);
    QFETCH(std::optional<QString>, expected);
    QFETCH(QStringList, line_starts);

    StdoutCapture capture;
    const std::optional<QString> result = FileReader::_read_pdf_first_line(path);
    const QStringList lines = capture.lines();
    QCOMPARE(result, expected);
    // The libraries' own messages follow the fixed part of each line.
    QCOMPARE(lines.size(), line_starts.size());
    // The sizes were compared just above and a mismatch leaves the test, so at(i) is in range for
    // both lists.
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines.at(i).startsWith(line_starts.at(i)), qPrintable(lines.at(i)));
        // A bare "MuPDF读取失败: " would pass the prefix check, so this one insists that a reason
        // follows it.
        QVERIFY2(!lines.at(i).endsWith(QStringLiteral("读取失败: ")), qPrintable(lines.at(i)));
    }
}

void TestPdfFiles::modules_read_only_the_first_page_data()
{
    QTest::addColumn<QString>("module");
    QTest::newRow("poppler") << QStringLiteral("corvanel_pdf_poppler");
    QTest::newRow("mupdf") << QStringLiteral("corvanel_pdf_mupdf");
}

void TestPdfFiles::modules_read_only_the_first_page()
{
    QFETCH(QString, module);
    const QString path = m_dir.filePath(QStringLiteral("two-pages.pdf"));
    write_pdf(path,
              Pages {{QStringLiteral("First 第一"), QStringLiteral("Second 第二")}, {QStringLiteral("Other page")}});

    pdf::PdfModuleExtractor extractor(module);
    // Starts at a value no page count can have, so a count that was never written cannot pass as a
    // real one.
    int pages = -1;
    const auto text = first_page_text(extractor, path, pages);
    const auto* error = std::get_if<pdf::PdfError>(&text);
    // The message is chosen by a condition because error is null when the call succeeds.
    QVERIFY2(error == nullptr, error ? qPrintable(error->message) : "");
    // Proves that the module sees the second page, so the missing "Other" below means that page
    // was left out rather than not found.
    QCOMPARE(pages, 2);
    const std::optional<QString>& page = std::get<std::optional<QString>>(text);
    QVERIFY(page.has_value());
    // Looks for the two lines inside the page instead of comparing all of it, since the modules
    // may end their blocks differently; the lines must still be in order with a single newline
    // between them.
    QVERIFY2(page->contains(QStringLiteral("First 第一\nSecond 第二")), qPrintable(*page));
    QVERIFY2(!page->contains(QStringLiteral("Other")), qPrintable(*page));
}

void TestPdfFiles::poppler_reads_predefined_cmaps()
{
    // Without poppler-data's CMaps Poppler gives no text for this page (and MuPDF, with CMaps of
    // its own, would step in unnoticed).
    pdf::PdfModuleExtractor poppler(QStringLiteral("corvanel_pdf_poppler"));
    int pages = -1;
    const auto text = first_page_text(poppler, fixture(QStringLiteral("cjk-cmap.pdf")), pages);
    // This check leaves the test if an error came back; std::get on the wrong alternative would
    // throw.
    QVERIFY(std::holds_alternative<std::optional<QString>>(text));
    // Each block of text ends in an empty line.
    QCOMPARE(std::get<std::optional<QString>>(text), std::optional<QString>(QStringLiteral("季度报告\n正文二行\n\n")));
}

void TestPdfFiles::first_line_in_reading_order_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("expected");

    const QString poppler = QStringLiteral("corvanel_pdf_poppler");
    const QString mupdf = QStringLiteral("corvanel_pdf_mupdf");
    // Each entry gives one test row for Poppler and, if mupdf_too is set, another for MuPDF. With
    // one of the six files excluded for MuPDF, that makes eleven rows.
    struct Row
    {
        // A plain C string, because addRow formats the row's name with %s, giving names such as
        // "margins.pdf mupdf".
        const char* file;
        QString expected;
        bool mupdf_too;
    };
    const Row rows[] = {
        {"margins.pdf", QStringLiteral("v2.0"), true},
        {"two-columns.pdf", QStringLiteral("Annual Report of the Year"), true},
        // MuPDF keeps its blocks in the order they are drawn: the caption comes first there.
        {"bottom-up.pdf", QStringLiteral("中国方块字"), false},
        {"page-numbers.pdf", QStringLiteral("-4-"), true},
        {"rotated.pdf", QStringLiteral("Quarterly Figures"), true},
        {"owner-password.pdf", QStringLiteral("Confidential Minutes"), true},
    };
    for (const Row& row : rows) {
        QTest::addRow("%s poppler", row.file) << fixture(QLatin1String(row.file)) << poppler << row.expected;
        if (row.mupdf_too)
            QTest::addRow("%s mupdf", row.file) << fixture(QLatin1String(row.file)) << mupdf << row.expected;
    }
}

void TestPdfFiles::first_line_in_reading_order()
{
    QFETCH(QString, file);
    QFETCH(QString, module);
    QFETCH(QString, expected);

    // The other extractor is not found, so the line comes from this one alone.
    QTemporaryDir empty;
    const QStringList nowhere {empty.path()};
    const QString poppler_name = QStringLiteral("corvanel_pdf_poppler");
    const QString mupdf_name = QStringLiteral("corvanel_pdf_mupdf");
    const bool primary = module == poppler_name;
    // Both branches are temporaries of the same type, so the chosen one is constructed directly in
    // the variable and the extractor need not be copyable or movable.
    pdf::PdfModuleExtractor poppler
        = primary ? pdf::PdfModuleExtractor(poppler_name) : pdf::PdfModuleExtractor(poppler_name, nowhere);
    pdf::PdfModuleExtractor mupdf
        = primary ? pdf::PdfModuleExtractor(mupdf_name, nowhere) : pdf::PdfModuleExtractor(mupdf_name);
    pdf::IcuEncodingDetector icu;

    StdoutCapture capture;
    QCOMPARE(pdf::read_first_line(file, {poppler, mupdf, icu}), std::optional<QString>(expected));
    // A missing MuPDF goes unmentioned when Poppler delivers the line, while a missing Poppler
    // brings the hint pair even though MuPDF succeeds.
    QCOMPARE(capture.lines(), primary ? QStringList() : (QStringList {HINT, INSTALL}));
}

void TestPdfFiles::poppler_keeps_columns_apart()
{
    pdf::PdfModuleExtractor poppler(QStringLiteral("corvanel_pdf_poppler"));
    int pages = -1;
    const auto text = first_page_text(poppler, fixture(QStringLiteral("two-columns.pdf")), pages);
    QVERIFY(std::holds_alternative<std::optional<QString>>(text));
    const std::optional<QString>& page = std::get<std::optional<QString>>(text);
    QVERIFY(page.has_value());
    QStringList lines = page->split(QLatin1Char('\n'));
    // Blocks end in empty lines, which say nothing about reading order, so they are dropped before
    // comparing.
    lines.removeAll(QString());
    // The left column must be finished before the right one starts. Text read straight across
    // would put "Costs fell for the third" next to "Revenue grew in every".
    QCOMPARE(lines,
             (QStringList {QStringLiteral("Annual Report of the Year"),
                           QStringLiteral("Revenue grew in every"),
                           QStringLiteral("region this year, led"),
                           QStringLiteral("by the new offices."),
                           QStringLiteral("Costs fell for the third"),
                           QStringLiteral("year running, mostly in"),
                           QStringLiteral("logistics and rent.")}));
}

void TestPdfFiles::missing_primary_module()
{
    // Poppler looked for where it is not: the two hint lines on every call, then MuPDF's result.
    QTemporaryDir empty;
    pdf::PdfModuleExtractor poppler(QStringLiteral("corvanel_pdf_poppler"), {empty.path()});
    pdf::PdfModuleExtractor mupdf(QStringLiteral("corvanel_pdf_mupdf"));
    pdf::IcuEncodingDetector icu;
    // The same extractors serve all three calls below, which is how the test sees that the hint is
    // repeated and not printed once per extractor.
    const pdf::PdfReaderServices services {poppler, mupdf, icu};

    const QString path = m_dir.filePath(QStringLiteral("title.pdf"));
    write_pdf(path, Pages {{QStringLiteral("  季度报告 2024  "), QStringLiteral("正文")}});

    StdoutCapture capture;
    QCOMPARE(pdf::read_first_line(path, services), std::optional<QString>(QStringLiteral("季度报告 2024")));
    // MuPDF keeps the carriage returns Poppler drops; only those at the ends are stripped.
    QCOMPARE(pdf::read_first_line(fixture(QStringLiteral("cr-only-line-ends.pdf")), services),
             std::optional<QString>(QStringLiteral("Title line\rSecond line")));
    // A document without pages gives no line through MuPDF either, and adds no failure message to
    // the hints counted next.
    QCOMPARE(pdf::read_first_line(fixture(QStringLiteral("zero-pages.pdf")), services), std::nullopt);
    // Three calls with two lines each give six lines.
    QCOMPARE(capture.lines(), (QStringList {HINT, INSTALL, HINT, INSTALL, HINT, INSTALL}));
}

void TestPdfFiles::broken_primary_module()
{
    // A file under the module's name that is no library: the loader refuses it.
    const QStringList built
        = QDir(QStringLiteral(CORVANEL_BINARY_DIR)).entryList({QStringLiteral("corvanel_pdf_poppler.*")}, QDir::Files);
    // The build directory is searched for the module's real file name, whatever suffix the
    // platform gives it; first() below needs the list not to be empty.
    QVERIFY2(!built.isEmpty(), "the Poppler module was not built");
    QTemporaryDir dir;
    QFile broken(dir.filePath(built.first()));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a shared library\n");
    // Closing flushes the bytes to disk before the loader looks at the file.
    broken.close();

    pdf::PdfModuleExtractor poppler(QStringLiteral("corvanel_pdf_poppler"), {dir.path()});
    pdf::PdfModuleExtractor mupdf(QStringLiteral("corvanel_pdf_mupdf"));
    pdf::IcuEncodingDetector icu;

    // Opens through the extractor directly, since read_first_line does not return the error. The
    // document itself is readable by Poppler, as the fixtures show, so the refusal comes from the
    // module.
    const auto refused = poppler.open(fixture(QStringLiteral("zero-pages.pdf")));
    QVERIFY(std::holds_alternative<pdf::PdfError>(refused));
    const pdf::PdfError error = std::get<pdf::PdfError>(refused);
    QCOMPARE(error.kind, pdf::PdfError::Kind::Unavailable);
    // The message must name the offending file, so that a user can tell a broken module from an
    // absent one.
    QVERIFY2(error.message.contains(broken.fileName()), qPrintable(error.message));

    StdoutCapture capture;
    QCOMPARE(pdf::read_first_line(fixture(QStringLiteral("cr-only-line-ends.pdf")), {poppler, mupdf, icu}),
             std::optional<QString>(QStringLiteral("Title line\rSecond line")));
    // A module that exists but cannot be loaded is treated like an absent one: the hint pair, and
    // no "Poppler读取失败" line. The direct open above came before the capture and is not counted.
    QCOMPARE(capture.lines(), (QStringList {HINT, INSTALL}));
}

void TestPdfFiles::missing_both_modules()
{
    QTemporaryDir empty;
    pdf::PdfModuleExtractor poppler(QStringLiteral("corvanel_pdf_poppler"), {empty.path()});
    pdf::PdfModuleExtractor mupdf(QStringLiteral("corvanel_pdf_mupdf"), {empty.path()});
    pdf::IcuEncodingDetector icu;

    StdoutCapture capture;
    QCOMPARE(pdf::read_first_line(fixture(QStringLiteral("zero-pages.pdf")), {poppler, mupdf, icu}), std::nullopt);
    const QStringList lines = capture.lines();
    // Checked first because the lines are then picked by index. A missing Poppler gives the two
    // hints, while a missing MuPDF, with nothing left to fall back on, gives a failure line.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.mid(0, 2), (QStringList {HINT, INSTALL}));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("MuPDF读取失败: 找不到模块 corvanel_pdf_mupdf")),
             qPrintable(lines.at(2)));
    // The message also tells where the module was looked for.
    QVERIFY2(lines.at(2).contains(empty.path()), qPrintable(lines.at(2)));
}

void TestPdfFiles::concurrent_calls()
{
    // Each call opens its own documents (and MuPDF context), so calls on several threads do not
    // disturb one another; the fallback is exercised through a file only it can read.
    const QString path = m_dir.filePath(QStringLiteral("concurrent.pdf"));
    // Written once before any thread starts; from then on the threads only read it.
    write_pdf(path, Pages {{QStringLiteral("并发标题"), QStringLiteral("正文")}});
    QTemporaryDir empty;
    pdf::PdfModuleExtractor no_poppler(QStringLiteral("corvanel_pdf_poppler"), {empty.path()});
    pdf::PdfModuleExtractor mupdf(QStringLiteral("corvanel_pdf_mupdf"));
    pdf::IcuEncodingDetector icu;
    const pdf::PdfReaderServices fallback_only {no_poppler, mupdf, icu};

    StdoutCapture capture;
    // Threads only count mismatches, since a failing QCOMPARE inside the lambda would return from
    // the lambda and not from the test. The counter is atomic because all four may raise it.
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop variable t changes while threads run, so it is captured by value. Everything
        // else is captured by reference and must outlive the threads, which the joins below
        // ensure.
        threads.emplace_back([&, t] {
            // Threads 0 and 2 use the default modules, and threads 1 and 3 the services without
            // Poppler, so both routes run at the same time.
            for (int i = 0; i < 10; ++i) {
                const auto line
                    = t % 2 == 0 ? FileReader::_read_pdf_first_line(path) : pdf::read_first_line(path, fallback_only);
                if (line != std::optional<QString>(QStringLiteral("并发标题")))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
    // Two fallback threads, ten calls each, two lines per call make 40. The default route prints
    // nothing, so a lost line or an extra one changes the total.
    QCOMPARE(capture.lines().size(), 2 * 10 * 2); // the hint pair of every fallback-only call
}

// Fonts and painting need a GUI application object, so the variant without a GUI would not do
// here.
QTEST_MAIN(TestPdfFiles)
#include "test_pdf_files.moc"
