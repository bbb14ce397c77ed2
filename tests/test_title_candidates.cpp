// What the readers offer as a document's title: its first lines with their sizes and styles, and
// the title of its properties.
#include "base/diagnostics.h"
#include "reader/file_reader.h"
#include "reader/title_finder.h"
#include "reader/word/docx_title_parts.h"
#include "tests/support/test_files.h"
#include "tests/support/zip_writer.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString PDF_DIR = QStringLiteral(TEST_DATA_DIR "/pdf");

// The w: prefix used in the parts below has to be declared on the root element, or a
// namespace-aware XML parser cannot resolve it.
const QString W = QStringLiteral("xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"");

// Wraps a body in the smallest document part. Both texts go in through one arg() call, which fills
// the markers in a single pass, so a "%1" inside the body would stay as it is.
QByteArray document_xml(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document %1><w:body>%2<w:sectPr/></w:body>"
                          "</w:document>")
        .arg(W, body)
        .toUtf8();
}

// A paragraph in `style` (none: the default), its properties `properties` and one run.
QString paragraph(const QString& text, const QString& style = QString(), const QString& run_properties = QString())
{
    // What is not given is left out altogether and not written empty: paragraph(text) has neither
    // w:pPr nor w:rPr and falls back on the document's defaults.
    const QString properties
        = style.isEmpty() ? QString() : QStringLiteral("<w:pPr><w:pStyle w:val=\"%1\"/></w:pPr>").arg(style);
    const QString rpr = run_properties.isEmpty() ? QString() : QStringLiteral("<w:rPr>%1</w:rPr>").arg(run_properties);
    return QStringLiteral("<w:p>%1<w:r>%2<w:t>%3</w:t></w:r></w:p>").arg(properties, rpr, text);
}

// Sizes in w:sz are half points, so the default of 21 is 10.5 points, the size expected wherever
// no style, run or paragraph mark gives another. The default paragraph style has the id "a", on
// which other styles can be based.
QByteArray styles_xml(const QString& styles)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles %1><w:docDefaults><w:rPrDefault>"
                          "<w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
                          "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
                          "</w:style>%2</w:styles>")
        .arg(W, styles)
        .toUtf8();
}

// `more` goes in before w:pPr and carries whatever a row needs beyond the name and the paragraph
// properties, such as w:basedOn or a font size.
QString style(const QString& id, const QString& name, const QString& paragraph_properties, const QString& more = {})
{
    return QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"%1\"><w:name w:val=\"%2\"/>%3"
                          "<w:pPr>%4</w:pPr></w:style>")
        .arg(id, name, more, paragraph_properties);
}

// The creator stands beside the title, so a reader that took any text of the part would be caught.
QByteArray core_xml(const QString& title)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><cp:coreProperties "
                          "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>%1</dc:title>"
                          "<dc:creator>x</dc:creator></cp:coreProperties>")
        .arg(title)
        .toUtf8();
}

QStringList texts(const TitleCandidates& candidates)
{
    QStringList list;
    for (const TextLine& line : candidates.lines)
        list << line.text;
    return list;
}

// One digit per line, in order: "10" means two lines of which the first is in a title style. A
// failed comparison shows at once which line is off.
QString title_flags(const TitleCandidates& candidates)
{
    QString flags;
    for (const TextLine& line : candidates.lines)
        flags += line.title_style ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

// Font sizes in points, in line order. Plain text has none and gives 0.
QVector<double> sizes(const TitleCandidates& candidates)
{
    QVector<double> list;
    for (const TextLine& line : candidates.lines)
        list << line.font_size;
    return list;
}

} // namespace

// The tests write small files into a fresh folder or use fixtures, read them through FileReader
// and compare lines, sizes, title flags and property title. Two go further: one compares the ways
// of parsing the styles part with each other, and the last passes the candidates on to
// title_finder.
class TestTitleCandidates : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void txt_data();
    void txt();
    void docx_data();
    void docx();
    void docx_stops_at_the_line_cap();
    void pdf_sizes_and_info_title();
    void doc_gives_its_first_paragraphs();
    void failures_say_what_the_first_line_says_data();
    void failures_say_what_the_first_line_says();
    void used_styles_read_as_the_whole_part_data();
    void used_styles_read_as_the_whole_part();
    void labelled_documents_data();
    void labelled_documents();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and each data row. Replacing the pointer destroys
// the previous QTemporaryDir, which removes its folder, so an a.docx of one row does not meet that
// of another.
void TestTitleCandidates::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTitleCandidates::txt_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    // The byte order mark is dropped, spaces are trimmed at both ends, and LF, CR LF and a lone CR
    // each end a line. The blank line stays as an empty entry, while the line break at the very
    // end does not add a sixth one.
    QTest::newRow("utf-8, blank lines kept, mixed line ends")
        << QByteArray("\xEF\xBB\xBF  Report  \n\nSecond line\r\nThird\rlast\n")
        << QStringList {QStringLiteral("Report"),
                        QString(),
                        QStringLiteral("Second line"),
                        QStringLiteral("Third"),
                        QStringLiteral("last")};
    QTest::newRow("gbk") << QByteArray("\xBC\xBE\xB6\xC8\xB1\xA8\xB8\xE6\r\n\xD5\xFD\xCE\xC4")
                         << QStringList {QStringLiteral("季度报告"), QStringLiteral("正文")};
    // The length is given because the bytes contain zeros, at which a constructor taking a plain C
    // string would stop. The low byte comes first: 63 5B is U+5B63.
    QTest::newRow("utf-16le with its mark")
        << QByteArray("\xFF\xFE\x63\x5B\x0A\x00\x42\x00", 8) << QStringList {QStringLiteral("季"), QStringLiteral("B")};
    // E9 before a line break is an unfinished character in UTF-8, GBK, GB 18030 and Big5 alike, so
    // the reader falls through to ISO 8859-1. There 81 30 becomes two characters, U+0081 and "0".
    QTest::newRow("latin-1 when nothing else decodes")
        << QByteArray("caf\xE9\n\x81\x30") << QStringList {QStringLiteral("café"), QStringLiteral("\u00810")};
    // An empty file gives no lines at all, not one empty line.
    QTest::newRow("empty file") << QByteArray() << QStringList();

    QStringList forty;
    QByteArray many;
    for (int i = 0; i < 60; ++i) {
        many += "line " + QByteArray::number(i) + '\n';
        if (i < FileReader::MAX_TITLE_LINES)
            forty << QStringLiteral("line %1").arg(i);
    }
    QTest::newRow("at most 40 lines") << many << forty;
    // Cutting a long line must not turn its rest into a line of its own: after the cut the reader
    // goes on behind the real line end, so "next" comes second.
    QTest::newRow("a long line is cut") << QByteArray(2000, 'x') + "\nnext"
                                        << QStringList {QString(FileReader::MAX_TITLE_LINE_CHARS, QLatin1Char('x')),
                                                        QStringLiteral("next")};
}

void TestTitleCandidates::txt()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    const QString path = write_test_file(m_dir->filePath(QStringLiteral("a.txt")), content);
    const TitleCandidates candidates = FileReader::read_title_candidates(path);
    QCOMPARE(texts(candidates), expected);
    // The list of zeros is as long as the expected lines, so this also checks that each line
    // reports no size.
    QCOMPARE(sizes(candidates), QVector<double>(expected.size(), 0));
    QCOMPARE(candidates.property_title, QString());
}

void TestTitleCandidates::docx_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("styles"); // empty: no styles part
    QTest::addColumn<QByteArray>("core"); // empty: no core properties
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("titles"); // per line, 1 where it is in a title style
    // In points, half of what the file holds: a w:sz of 44 is 22, and the default of 21 is 10.5.
    QTest::addColumn<QVector<double>>("sizes");
    QTest::addColumn<QString>("property");

    const QString body_text = QStringLiteral("正文第一段");
    // Chinese Word names its styles by number: Title is "a3", heading 1 is "1".
    QTest::newRow("Title style under a Chinese style id")
        << paragraph(QStringLiteral("年度工作总结"), QStringLiteral("a3")) + paragraph(body_text)
        << styles_xml(style(QStringLiteral("a3"),
                            QStringLiteral("Title"),
                            QString(),
                            QStringLiteral("<w:basedOn w:val=\"a\"/><w:rPr><w:sz w:val=\"44\"/></w:rPr>")))
        << QByteArray() << QStringList {QStringLiteral("年度工作总结"), body_text} << QStringLiteral("10")
        << QVector<double> {22, 10.5} << QString();
    // The id "1" means nothing by itself; the name "heading 1" makes the style a title style. It
    // sets no size, so both lines get the default.
    QTest::newRow("heading 1 by name, id 1")
        << paragraph(QStringLiteral("第一章"), QStringLiteral("1")) + paragraph(body_text)
        << styles_xml(style(QStringLiteral("1"), QStringLiteral("heading 1"), QString())) << QByteArray()
        << QStringList {QStringLiteral("第一章"), body_text} << QStringLiteral("10") << QVector<double> {10.5, 10.5}
        << QString();
    // The name 标题 has to count as a title style just as the English "Title" does.
    QTest::newRow("Chinese style name") << paragraph(QStringLiteral("通知"), QStringLiteral("a5"))
                                        << styles_xml(style(QStringLiteral("a5"), QStringLiteral("标题"), QString()))
                                        << QByteArray() << QStringList {QStringLiteral("通知")} << QStringLiteral("1")
                                        << QVector<double> {10.5} << QString();
    // A custom name, known only by its outline level; the style based on it has a level of its own.
    QTest::newRow("heading 1 by outline level")
        << paragraph(QStringLiteral("Findings"), QStringLiteral("10"))
            + paragraph(QStringLiteral("Details"), QStringLiteral("20"))
        << styles_xml(style(QStringLiteral("10"),
                            QStringLiteral("Chapter Head"),
                            QStringLiteral("<w:outlineLvl w:val=\"0\"/>"))
                      + style(QStringLiteral("20"),
                              QStringLiteral("Section Head"),
                              QStringLiteral("<w:outlineLvl w:val=\"1\"/>"),
                              QStringLiteral("<w:basedOn w:val=\"10\"/>")))
        << QByteArray() << QStringList {QStringLiteral("Findings"), QStringLiteral("Details")} << QStringLiteral("10")
        << QVector<double> {10.5, 10.5} << QString();
    // Style 30 has neither a known name nor a level of its own and takes level 0 from style 10
    // through w:basedOn. In the row above, a level of 1 on the derived style replaces the
    // inherited 0 and is no title.
    QTest::newRow("outline level inherited") << paragraph(QStringLiteral("Findings"), QStringLiteral("30"))
                                             << styles_xml(style(QStringLiteral("10"),
                                                                 QStringLiteral("Chapter Head"),
                                                                 QStringLiteral("<w:outlineLvl w:val=\"0\"/>"))
                                                           + style(QStringLiteral("30"),
                                                                   QStringLiteral("Chapter Head Red"),
                                                                   QString(),
                                                                   QStringLiteral("<w:basedOn w:val=\"10\"/>")))
                                             << QByteArray() << QStringList {QStringLiteral("Findings")}
                                             << QStringLiteral("1") << QVector<double> {10.5} << QString();
    // Level 0 on the paragraph marks a title without any style. For the size, a run comes before
    // the paragraph mark: 36 gives 18 points although the mark says 30. The second paragraph has
    // no size on its run, so the 30 of its mark gives 15.
    QTest::newRow("outline level on the paragraph itself, run size")
        << QStringLiteral("<w:p><w:pPr><w:outlineLvl w:val=\"0\"/><w:rPr><w:sz w:val=\"30\"/></w:rPr></w:pPr>"
                          "<w:r><w:rPr><w:sz w:val=\"36\"/></w:rPr><w:t>Big</w:t></w:r>"
                          "<w:r><w:t> words</w:t></w:r></w:p>")
            + QStringLiteral("<w:p><w:pPr><w:rPr><w:sz w:val=\"30\"/></w:rPr></w:pPr><w:r><w:t>mark</w:t></w:r></w:p>")
        << styles_xml(QString()) << QByteArray() << QStringList {QStringLiteral("Big words"), QStringLiteral("mark")}
        << QStringLiteral("10") << QVector<double> {18, 15} << QString();
    // Empty and blank paragraphs keep a line with empty text and the default size, so that
    // positions in the list follow the document. The property title is trimmed.
    QTest::newRow("core title, blank paragraphs kept")
        << QStringLiteral("<w:p/>") + paragraph(QStringLiteral("  ")) + paragraph(QStringLiteral("甲方与乙方"))
        << styles_xml(QString()) << core_xml(QStringLiteral("  房屋租赁合同 "))
        << QStringList {QString(), QString(), QStringLiteral("甲方与乙方")} << QStringLiteral("000")
        << QVector<double> {10.5, 10.5, 10.5} << QStringLiteral("房屋租赁合同");
    // The paragraph names style a3, but no part defines it, so the line is not flagged as a title.
    // The size on the run needs no styles: 28 gives 14.
    QTest::newRow("no styles part") << paragraph(
        QStringLiteral("Plain"), QStringLiteral("a3"), QStringLiteral("<w:sz w:val=\"28\"/>"))
                                    << QByteArray() << QByteArray() << QStringList {QStringLiteral("Plain")}
                                    << QStringLiteral("0") << QVector<double> {14} << QString();
    // The cut at 400 bytes falls inside the closing w:styles tag. Style a3 is complete by then and
    // must count, although the XML as a whole is not well formed.
    QTest::newRow("broken styles count as far as they go")
        << paragraph(QStringLiteral("标题行"), QStringLiteral("a3"))
        << styles_xml(style(QStringLiteral("a3"), QStringLiteral("Title"), QString())).left(400) << QByteArray()
        << QStringList {QStringLiteral("标题行")} << QStringLiteral("1") << QVector<double> {10.5} << QString();
}

void TestTitleCandidates::docx()
{
    QFETCH(QString, body);
    QFETCH(QByteArray, styles);
    QFETCH(QByteArray, core);
    QFETCH(QStringList, expected);
    QFETCH(QString, titles);
    QFETCH(QVector<double>, sizes);
    QFETCH(QString, property);

    // The archive holds the body and, where the row gives them, the styles and the core
    // properties. An empty column leaves the part out instead of writing an empty one, which would
    // be a different case.
    QList<ZipEntry> entries {{"word/document.xml", document_xml(body)}};
    if (!styles.isEmpty())
        entries.append({"word/styles.xml", styles});
    if (!core.isEmpty())
        entries.append({"docProps/core.xml", core});
    const QString path = m_dir->filePath(QStringLiteral("a.docx"));
    QVERIFY(write_zip(path, entries));
    const TitleCandidates candidates = FileReader::read_title_candidates(path);
    QCOMPARE(texts(candidates), expected);
    QCOMPARE(title_flags(candidates), titles);
    // The leading :: picks the helper function, since the column fetched above hides its name.
    QCOMPARE(::sizes(candidates), sizes);
    QCOMPARE(candidates.property_title, property);
    // This text comes from the document's XML, so it must not be marked as recognised from an
    // image.
    QVERIFY(!candidates.recognised_by_ocr);
}

// With 100 paragraphs numbered from 0 and a cap of 40, the last line kept must be 段落39. This shows
// that the first lines are kept and none is passed over.
void TestTitleCandidates::docx_stops_at_the_line_cap()
{
    QString body;
    for (int i = 0; i < 100; ++i)
        body += paragraph(QStringLiteral("段落%1").arg(i));
    const QString path = m_dir->filePath(QStringLiteral("long.docx"));
    QVERIFY(write_zip(path, {{"word/document.xml", document_xml(body)}}));
    const TitleCandidates candidates = FileReader::read_title_candidates(path);
    QCOMPARE(candidates.lines.size(), FileReader::MAX_TITLE_LINES);
    QCOMPARE(candidates.lines.last().text, QStringLiteral("段落39"));
}

void TestTitleCandidates::pdf_sizes_and_info_title()
{
    const TitleCandidates candidates = FileReader::read_title_candidates(PDF_DIR + QStringLiteral("/larger-title.pdf"));
    QCOMPARE(texts(candidates),
             (QStringList {QStringLiteral("Northwind Quarterly Newsletter"),
                           QStringLiteral("Harbour Survey Results"),
                           QStringLiteral("The survey covered the northern piers."),
                           QStringLiteral("Results follow by district.")}));
    // The largest line is the second, not the first. The reader keeps the order of the page and
    // reports the sizes; choosing among the lines is left to title_finder.
    QCOMPARE(sizes(candidates), (QVector<double> {8, 24, 11, 11}));
    // The sizes are all a title can be told by here, since none of these lines is flagged as being
    // in a title style.
    QCOMPARE(title_flags(candidates), QStringLiteral("0000"));
    // The property title differs from the heading on the page and is passed on beside the lines,
    // without replacing any of them.
    QCOMPARE(candidates.property_title, QStringLiteral("Survey draft 3"));

    // No Info dictionary: no property title; the lines are those of the first-line reader.
    const QString plain = PDF_DIR + QStringLiteral("/two-columns.pdf");
    const TitleCandidates columns = FileReader::read_title_candidates(plain);
    QCOMPARE(columns.property_title, QString());
    QVERIFY(!columns.lines.isEmpty());
    // read_first_line() returns an optional, so the line is wrapped in one too. A reader that
    // found nothing then fails the comparison and is not dereferenced.
    QCOMPARE(std::optional<QString>(columns.lines.first().text), FileReader::read_first_line(plain));
}

// A .doc offers its first paragraphs, the first as the first-line mode reads it.
void TestTitleCandidates::doc_gives_its_first_paragraphs()
{
    const QString path = QStringLiteral(TEST_DATA_DIR "/doc/chinese_title.doc");
    const std::optional<QString> first = FileReader::read_first_line(path);
    // Checked first because the value is dereferenced below.
    QVERIFY(first);
    const QStringList lines = texts(FileReader::read_title_candidates(path));
    QVERIFY2(lines.size() > 1, qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(lines.first(), *first);
}

// Absolute paths name fixtures that exist already. The relative names are created by the test
// itself in its temporary folder.
void TestTitleCandidates::failures_say_what_the_first_line_says_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content"); // written to `path` in the temporary folder; empty: a fixture
    QTest::newRow("damaged pdf") << PDF_DIR + QStringLiteral("/damaged.pdf") << QByteArray();
    QTest::newRow("pdf with a user password") << PDF_DIR + QStringLiteral("/user-password.pdf") << QByteArray();
    QTest::newRow("docx that is no zip") << QStringLiteral("broken.docx") << QByteArray("PK\x03\x04 not really");
    QTest::newRow("docx without a body part") << QStringLiteral("empty.docx") << QByteArray();
    QTest::newRow("doc that is no compound file") << QStringLiteral("broken.doc") << QByteArray("not a doc");
    QTest::newRow("directory named like a txt") << QStringLiteral("folder.txt") << QByteArray();
}

// Reads the same bad input in both modes and compares what they report, so that a user gets the
// same words for a document whichever mode is on.
void TestTitleCandidates::failures_say_what_the_first_line_says()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    // The name decides what is made: empty.docx becomes a sound archive without word/document.xml,
    // folder.txt a directory, and the others files with the bytes of the row.
    if (!QFileInfo(path).isAbsolute()) {
        path = m_dir->filePath(path);
        if (path.endsWith(QLatin1String("empty.docx")))
            QVERIFY(write_zip(path, {{"other.xml", "<a/>"}}));
        else if (path.endsWith(QLatin1String(".txt")))
            QVERIFY(QDir().mkpath(path));
        else
            write_test_file(path, content);
    }
    QStringList first_said;
    {
        // The block ends this capture before the second one starts, so each holds the messages of
        // one reader alone.
        const DiagnosticCapture said(DiagnosticCapture::Reach::KeptHere);
        QCOMPARE(FileReader::read_first_line(path), std::nullopt);
        first_said = said.lines();
    }
    const DiagnosticCapture said(DiagnosticCapture::Reach::KeptHere);
    const TitleCandidates candidates = FileReader::read_title_candidates(path);
    // Without this check, two readers that both failed silently would compare as equal.
    QVERIFY(!first_said.isEmpty());
    QCOMPARE(said.lines(), first_said);
    // A failure gives empty candidates: neither lines nor a property title may remain from a
    // document that could not be read.
    QCOMPARE(texts(candidates), QStringList());
    QCOMPARE(candidates.property_title, QString());
}

void TestTitleCandidates::used_styles_read_as_the_whole_part_data()
{
    QTest::addColumn<QByteArray>("styles"); // the inside of w:styles
    QTest::addColumn<QStringList>("used"); // the style ids the paragraphs name ("" for none)
    // Whether the first bytes of the part, once they hold every style used, answer before its end.
    QTest::addColumn<bool>("answers_early");

    // Shared by the rows that also check the default size of 21 half points. The others leave the
    // defaults out, so their absence is covered as well.
    const QByteArray defaults = "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault>"
                                "</w:docDefaults>";
    QTest::newRow("Chinese ids, title by name, heading by outline level")
        << defaults
            + "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"a3\"><w:name w:val=\"Title\"/><w:rPr><w:sz w:val=\"44\"/>"
              "</w:rPr></w:style><w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"样式一\"/><w:pPr>"
              "<w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
        << QStringList {QString(), QStringLiteral("a3"), QStringLiteral("1")} << true;
    // L has no name and no level. It is a title through M and T, so these have to be read too,
    // although no paragraph names them. The size of 30 is its own.
    QTest::newRow("based on a title style, two levels down") << defaults
            + "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"heading 1\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"M\"><w:basedOn w:val=\"T\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"L\"><w:basedOn w:val=\"M\"/><w:rPr><w:sz w:val=\"30\"/>"
              "</w:rPr></w:style>" << QStringList {QStringLiteral("L")}
                                                             << true;
    // Sub points forward to Top, so the styles seen so far are not enough until Top has been read.
    // Other, between them, is not needed.
    QTest::newRow("based on a style defined further on") << defaults
            + "<w:style w:type=\"paragraph\" w:styleId=\"Sub\"><w:basedOn w:val=\"Top\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"Other\"><w:name w:val=\"Body\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"Top\"><w:name w:val=\"Title\"/><w:rPr>"
              "<w:sz w:val=\"40\"/></w:rPr></w:style>" << QStringList {QStringLiteral("Sub")}
                                                         << true;
    // The first X is a title and the second is not. A reader that sees just the start of the part
    // cannot know that another X follows, so its early answers are not compared.
    QTest::newRow("an id defined twice: the last one counts")
        << QByteArray("<w:style w:type=\"paragraph\" w:styleId=\"X\"><w:name w:val=\"Title\"/></w:style>"
                      "<w:style w:type=\"paragraph\" w:styleId=\"X\"><w:name w:val=\"Body\"/></w:style>")
        << QStringList {QStringLiteral("X")} << false; // the first definition could be all there is
    // From A the chain leads to B and back to A, so following w:basedOn needs an end of its own.
    // Reading all styles and reading the used ones must also come out alike.
    QTest::newRow("a loop of basedOn") << QByteArray(
        "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:basedOn w:val=\"B\"/>"
        "</w:style><w:style w:type=\"paragraph\" w:styleId=\"B\"><w:basedOn "
        "w:val=\"A\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>")
                                       << QStringList {QStringLiteral("A")} << true;
    // Z breaks off inside its name element, while H before it is complete. The part then has no
    // closing tag, so the parsers have to make do with what came before the break.
    QTest::newRow("a comment and a cut end")
        << QByteArray("<!-- 模板 --><w:style w:type=\"paragraph\" w:styleId=\"H\"><w:name w:val=\"标题 1\"/></w:style>"
                      "<w:style w:type=\"paragraph\" w:styleId=\"Z\"><w:name")
        << QStringList {QStringLiteral("H"), QStringLiteral("Z")} << false; // Z is never whole
}

// Reading only the styles the first paragraphs use must answer as reading every style does, and
// so must the first bytes of the part wherever they answer at all.
void TestTitleCandidates::used_styles_read_as_the_whole_part()
{
    QFETCH(QByteArray, styles);
    QFETCH(QStringList, used);
    QFETCH(bool, answers_early);
    // The row that ends in an open "<w:name" gets no closing root tag, since its point is a part
    // that stops short. The others are closed here.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles "
                           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        + styles + (styles.endsWith("<w:name") ? QByteArray() : QByteArray("</w:styles>"));
    // Reading all styles is the reference; the other two ways of parsing are measured against it.
    const word::DocxStyles whole = word::parse_styles(xml);
    const word::DocxStyles used_only = word::parse_styles(xml, used);
    for (const QString& id : used) {
        QCOMPARE(used_only.style(id).title, whole.style(id).title);
        QCOMPARE(used_only.style(id).size_half_points, whole.style(id).size_half_points);
    }
    QCOMPARE(used_only.default_size_half_points, whole.default_size_half_points);

    int first_answer = -1;
    // Every length short of the full part is tried, so the cut also falls inside tags, attribute
    // values and multi-byte characters. No answer means that more bytes are needed and is fine at
    // any length.
    for (int length = 0; length < xml.size(); ++length) {
        const std::optional<word::DocxStyles> early = word::parse_styles_from_start(xml.left(length), used);
        if (!early)
            continue;
        if (first_answer < 0)
            first_answer = length;
        // For these rows an answer from the start of the part may differ from the whole, so the
        // loop merely runs the parser over each length.
        if (!answers_early)
            continue;
        // From the first answer on, each longer start has to give the same result as the whole
        // part. An answer that changed later would have come too soon.
        for (const QString& id : used) {
            QCOMPARE(early->style(id).title, whole.style(id).title);
            QCOMPARE(early->style(id).size_half_points, whole.style(id).size_half_points);
        }
        QCOMPARE(early->default_size_half_points, whole.default_size_half_points);
    }
    // If no length answered, first_answer is still -1 and fails here. The upper bound asks for an
    // answer from bytes that do not yet contain any of the closing tag, which shows that the end
    // of the part was not awaited.
    if (answers_early)
        QVERIFY2(first_answer > 0 && first_answer <= xml.indexOf("</w:styles>"), "answered only once the part ended");
}

// Makes one row per line of labels.tsv, named after its file, so a document can be added to the
// test by placing it in the folder and adding a line.
void TestTitleCandidates::labelled_documents_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("label"); // the name a person would give it; empty: none can be read off it
    const QString dir = QStringLiteral(TEST_DATA_DIR "/titles");
    QFile labels(dir + QStringLiteral("/labels.tsv"));
    QVERIFY(labels.open(QIODevice::ReadOnly | QIODevice::Text));
    labels.readLine(); // the head row
    while (!labels.atEnd()) {
        // chopped(1) removes the line break, so the last line of the file must end in one too, or
        // its label loses a character. The tab is needed even without a label: "a.docx" and a tab
        // split into the name and an empty field, which makes the two fields checked next.
        const QStringList fields = QString::fromUtf8(labels.readLine()).chopped(1).split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 2);
        QTest::newRow(qPrintable(fields.at(0))) << dir + QLatin1Char('/') + fields.at(0) << fields.at(1);
    }
}

// The documents written with a title in every position the title mode knows, and some without
// one: each is read and weighed as a run reads and weighs it.
void TestTitleCandidates::labelled_documents()
{
    QFETCH(QString, path);
    QFETCH(QString, label);
    const DiagnosticCapture quiet(DiagnosticCapture::Reach::KeptHere);
    const title_finder::Found found = title_finder::find_title(FileReader::read_title_candidates(path));
    // Without a label, finding nothing is right, and so is a choice that title_finder itself marks
    // as a fallback. A title chosen with confidence is the error here.
    if (label.isEmpty()) {
        QVERIFY(!found.chosen || found.fell_back);
        return;
    }
    // Has to hold before chosen is dereferenced below. A fallback does not count, even if its text
    // happened to match the label.
    QVERIFY(found.chosen);
    QVERIFY(!found.fell_back);
    // The label is a file name, so the title is compared after the same clean-up a name goes
    // through, not in its raw form.
    QCOMPARE(FileReader::sanitize_filename(found.chosen->title), label);
}

// Reading files and weighing lines needs no window, so the test runs with a QCoreApplication.
QTEST_GUILESS_MAIN(TestTitleCandidates)
#include "test_title_candidates.moc"
