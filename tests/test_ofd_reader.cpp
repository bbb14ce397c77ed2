// The OFD reader: page 1 in reading order whatever the drawing order, from the fixtures that
// make_ofd_fixtures.py writes, and its placing of text objects; a zip bomb stays within the budget.
#include "parser/parser_process.h"
#include "reader/file_reader.h"
#include "reader/no_line_why.h"
#include "reader/ofd/ofd_reader.h"
#include "reader/title_finder.h"
#include "tests/support/zip_writer.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks OFD reading from single text objects up to whole packages. Fragments wrapped by page() go
// through ofd::parse_content and ofd::lines_of, a map of named parts goes through ofd::read, files
// under DATA go through FileReader, and a generated archive goes through ParserProcess. Results
// are mostly compared as plain strings, for which texts() strips the lines of their sizes. The
// tests keep no state between them, so they can be run singly.
const QString DATA = QStringLiteral(TEST_DATA_DIR "/ofd");

// Wraps the objects in one layer of one page. The prefix ofd is the one declared, so fragments
// must use it for their elements.
QByteArray page(const QByteArray& objects)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><ofd:Page xmlns:ofd="http://www.ofdspec.org/2016">)"
           "<ofd:Content><ofd:Layer ID=\"1\">"
        + objects + "</ofd:Layer></ofd:Content></ofd:Page>";
}

// Keeps the order of the lines, so comparing the result checks reading order as well as text.
QStringList texts(const QVector<TextLine>& lines)
{
    QStringList all;
    for (const TextLine& line : lines)
        all << line.text;
    return all;
}

} // namespace

class TestOfdReader : public QObject
{
    Q_OBJECT

private slots:
    void files_data();
    void files();
    void placing_data();
    void placing();
    void title_candidates();
    void parts_are_found_as_writers_name_them_data();
    void parts_are_found_as_writers_name_them();
    void bomb_stays_within_the_budget();
};

// Rows with a line expect an empty reason, and rows without one name the reason.
void TestOfdReader::files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("why");

    QTest::newRow("title drawn last") << "title_drawn_last.ofd"
                                      << "季度工作总结：华东区"
                                      << "";
    QTest::newRow("a line in several objects") << "split_line.ofd"
                                               << "临川市卫生健康委员会关于开展夏季爱国卫生运动的通知"
                                               << "";
    QTest::newRow("header above the title") << "header_above_title.ofd"
                                            << "临川市统计局内部资料"
                                            << "";
    QTest::newRow("invoice headings on its template") << "invoice.ofd"
                                                      << "电子发票（普通发票）"
                                                      << "";
    // This row and the scan below both give no line, but their reasons must differ: one page has
    // no text at all, the other is a scan without a text layer.
    QTest::newRow("empty first page") << "empty_page.ofd"
                                      << "" << QStringLiteral("第一页没有文字");
    QTest::newRow("scanned page") << "scan.ofd"
                                  << "" << QStringLiteral("扫描件，没有文字层");
    QTest::newRow("damaged archive") << "damaged.ofd"
                                     << "" << NoLineWhy::damaged(QStringLiteral("无法按 OFD 格式读取"));
}

void TestOfdReader::files()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    QFETCH(QString, why);
    // Has to exist before the read below; the reason reaches it without being passed as an
    // argument.
    const NoLineWhy told;
    QCOMPARE(FileReader::_read_ofd_first_line(DATA + QLatin1Char('/') + file).value_or(QString()), line);
    QCOMPARE(told.text(), why);
}

// Boundary holds x, y, width and height, and the X and Y of a TextCode count from the corner of
// that box. The height of a piece of text on the page is therefore the sum of both y values,
// growing downwards.
void TestOfdReader::placing_data()
{
    QTest::addColumn<QByteArray>("objects");
    QTest::addColumn<QStringList>("lines");

    // The baselines are 50 + 4 = 54 and 20 + 4 = 24, so the object drawn second is read first.
    QTest::newRow("bottom line drawn first") << QByteArray(
        R"(<ofd:TextObject Boundary="10 50 100 10" Size="4"><ofd:TextCode X="0" Y="4">Second</ofd:TextCode></ofd:TextObject>)"
        R"(<ofd:TextObject Boundary="10 20 100 10" Size="4"><ofd:TextCode X="0" Y="4">First</ofd:TextCode></ofd:TextObject>)")
                                             << QStringList {QStringLiteral("First"), QStringLiteral("Second")};
    // Both pieces share the baseline 24, so x decides the order: 10 before 60. The gap between the
    // Latin words becomes one space.
    QTest::newRow("right piece drawn first, words apart") << QByteArray(
        R"(<ofd:TextObject Boundary="60 20 40 10" Size="4"><ofd:TextCode X="0" Y="4">Report</ofd:TextCode></ofd:TextObject>)"
        R"(<ofd:TextObject Boundary="10 20 40 10" Size="4"><ofd:TextCode X="0" Y="4">Annual</ofd:TextCode></ofd:TextObject>)")
                                                          << QStringList {QStringLiteral("Annual Report")};
    // "g 3 5" repeats the advance 5 three times, which puts the four characters at 10, 15, 20 and
    // 25. They end near 30 and the next piece starts at 40, yet a gap between ideographs adds no
    // space.
    QTest::newRow("cjk pieces join without a space") << QByteArray(
        R"(<ofd:TextObject Boundary="40 20 40 10" Size="5"><ofd:TextCode X="0" Y="4" DeltaX="5">通知</ofd:TextCode></ofd:TextObject>)"
        R"(<ofd:TextObject Boundary="10 20 40 10" Size="5"><ofd:TextCode X="0" Y="4" DeltaX="g 3 5">关于开展</ofd:TextCode></ofd:TextObject>)")
                                                     << QStringList {QStringLiteral("关于开展通知")};
    // The codes lie at 20 + 20 = 40 and 20 + 5 = 25, so one object can give two lines, and these
    // too are sorted by height.
    QTest::newRow("two lines in one object") << QByteArray(
        R"(<ofd:TextObject Boundary="10 20 100 30" Size="4"><ofd:TextCode X="0" Y="20">Below</ofd:TextCode>)"
        R"(<ofd:TextCode X="0" Y="5">Above</ofd:TextCode></ofd:TextObject>)")
                                             << QStringList {QStringLiteral("Above"), QStringLiteral("Below")};
    // The three characters start at 10, 14 and 18, so with size 4 the next code begins near 22, on
    // the same baseline, and joins the line.
    QTest::newRow("a code without X goes on where the last ended") << QByteArray(
        R"(<ofd:TextObject Boundary="10 20 100 10" Size="4"><ofd:TextCode X="0" Y="4" DeltaX="4 4">标题一</ofd:TextCode>)"
        R"(<ofd:TextCode>续</ofd:TextCode></ofd:TextObject>)") << QStringList {QStringLiteral("标题一续")};
    // The last two numbers of the CTM shift the text by 0 and 40, so "Moved" lies at 10 + 4 + 40 =
    // 54, below "Stays" at 34. Without the matrix it would lie at 14 and come first.
    QTest::newRow("ctm moves the text down") << QByteArray(
        R"(<ofd:TextObject Boundary="10 10 100 10" Size="4" CTM="1 0 0 1 0 40"><ofd:TextCode X="0" Y="4">Moved</ofd:TextCode></ofd:TextObject>)"
        R"(<ofd:TextObject Boundary="10 30 100 10" Size="4"><ofd:TextCode X="0" Y="4">Stays</ofd:TextCode></ofd:TextObject>)")
                                             << QStringList {QStringLiteral("Stays"), QStringLiteral("Moved")};
    // The copies lie 0.2 apart, a usual way to imitate bold. They must merge into one word instead
    // of being joined as two.
    QTest::newRow("bold drawn twice counts once") << QByteArray(
        R"(<ofd:TextObject Boundary="10 20 100 10" Size="4"><ofd:TextCode X="0" Y="4">Bold</ofd:TextCode></ofd:TextObject>)"
        R"(<ofd:TextObject Boundary="10.2 20 100 10" Size="4"><ofd:TextCode X="0" Y="4">Bold</ofd:TextCode></ofd:TextObject>)")
                                                  << QStringList {QStringLiteral("Bold")};
    // With Fill off and no stroke asked for, nothing of the text is painted, so no line is
    // expected and no error either.
    QTest::newRow("invisible text over a scan is not read") << QByteArray(
        R"(<ofd:TextObject Boundary="10 20 100 10" Size="4" Fill="false"><ofd:TextCode X="0" Y="4">hidden</ofd:TextCode></ofd:TextObject>)")
                                                            << QStringList {};
    QTest::newRow("objects inside page blocks") << QByteArray(
        R"(<ofd:PageBlock><ofd:TextObject Boundary="10 20 100 10" Size="4"><ofd:TextCode X="0" Y="4">Nested</ofd:TextCode></ofd:TextObject></ofd:PageBlock>)")
                                                << QStringList {QStringLiteral("Nested")};
}

void TestOfdReader::placing()
{
    QFETCH(QByteArray, objects);
    QFETCH(QStringList, lines);
    bool images = false;
    QString error;
    // parse_content gathers the runs and lines_of sorts and joins them, so a failing row may point
    // to either. The image flag is required by the call but not checked here.
    const QVector<ofd::Run> runs = ofd::parse_content(page(objects), images, error);
    // Checked before the lines, so that a malformed fragment shows its parse error and not just a
    // missing line.
    QCOMPARE(error, QString());
    QCOMPARE(texts(ofd::lines_of(runs)), lines);
}

// The sizes a title finder weighs, in points, and the document's title.
void TestOfdReader::title_candidates()
{
    const TitleCandidates candidates
        = FileReader::_read_ofd_title_candidates(DATA + QStringLiteral("/header_above_title.ofd"));
    QCOMPARE(candidates.property_title, QStringLiteral("Annual Report"));
    // The parentheses keep the macro from splitting the list at its commas. This comparison also
    // guarantees that at(0) and at(1) below exist.
    QCOMPARE(texts(candidates.lines),
             (QStringList {QStringLiteral("临川市统计局内部资料"),
                           QStringLiteral("Annual Report of the Year"),
                           QStringLiteral("Sales grew in every region.")}));
    QVERIFY(candidates.lines.at(1).font_size > candidates.lines.at(0).font_size * 2);
    // Sizes in the file are in millimetres: 7 * 72 / 25.4 is about 19.84 points. Rounding both
    // sides to 20 leaves room for small floating-point differences.
    QCOMPARE(qRound(candidates.lines.at(1).font_size), qRound(7 * 72 / 25.4));
    // The title mode passes over the running header for the largest text.
    const title_finder::Found found = title_finder::find_title(candidates);
    QVERIFY(found.chosen);
    // The property title is the shorter "Annual Report", so this match shows that the title came
    // from the page.
    QCOMPARE(found.chosen->title, QStringLiteral("Annual Report of the Year"));
}

// Each row spells the two links of the chain, from OFD.xml to the document and from the document
// to the page. The parts themselves keep the same names throughout.
void TestOfdReader::parts_are_found_as_writers_name_them_data()
{
    QTest::addColumn<QString>("doc_root");
    QTest::addColumn<QString>("base_loc");
    QTest::addColumn<QString>("line"); // empty: the page is not found

    QTest::newRow("relative to Document.xml") << "Doc_0/Document.xml"
                                              << "Pages/Page_0/Content.xml"
                                              << "Found";
    QTest::newRow("absolute") << "/Doc_0/Document.xml"
                              << "/Doc_0/Pages/Page_0/Content.xml"
                              << "Found";
    // Taken relative to the document's folder this would become
    // Doc_0/Doc_0/Pages/Page_0/Content.xml, which does not exist, so the path must also be tried
    // from the package root.
    QTest::newRow("from the package root") << "Doc_0/Document.xml"
                                           << "Doc_0/Pages/Page_0/Content.xml"
                                           << "Found";
    // Backslashes count as separators and dot segments are resolved: the second path comes down to
    // Pages/Page_0/Content.xml.
    QTest::newRow("dots and backslashes") << "./Doc_0/Document.xml"
                                          << "Pages\\..\\Pages/./Page_0/Content.xml"
                                          << "Found";
    QTest::newRow("missing page") << "Doc_0/Document.xml"
                                  << "Pages/Page_9/Content.xml"
                                  << "";
    // The page is in the package, but the link to its document is broken, so it cannot be reached.
    QTest::newRow("missing document") << "Doc_1/Document.xml"
                                      << "Pages/Page_0/Content.xml"
                                      << "";
}

void TestOfdReader::parts_are_found_as_writers_name_them()
{
    QFETCH(QString, doc_root);
    QFETCH(QString, base_loc);
    QFETCH(QString, line);
    // Stands in for the archive. The keys are plain full names, so a lookup with a leading slash
    // or a dot segment left in it finds nothing. The row values are inserted unescaped and must
    // hold no XML special characters.
    const QHash<QString, QByteArray> parts {
        {QStringLiteral("OFD.xml"),
         "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:DocBody><ofd:DocRoot>" + doc_root.toUtf8()
             + "</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
        {QStringLiteral("Doc_0/Document.xml"),
         "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\""
             + base_loc.toUtf8() + "\"/></ofd:Pages></ofd:Document>"},
        {QStringLiteral("Doc_0/Pages/Page_0/Content.xml"),
         page(
             R"(<ofd:TextObject Boundary="10 20 100 10" Size="4"><ofd:TextCode X="0" Y="4">Found</ofd:TextCode></ofd:TextObject>)")},
    };
    // The return type is spelled out because the two return statements differ in type. The size
    // limit and the error string are ignored: a missing part is reported by nullopt alone.
    const ofd::Read read = ofd::read([&parts](const QString& name, qint64, QString&) -> std::optional<QByteArray> {
        const auto found = parts.constFind(name);
        if (found == parts.constEnd())
            return std::nullopt;
        return found.value();
    });
    // An error is expected exactly when no line is. The callback sets none, so the message for a
    // missing part has to come from ofd::read itself.
    QCOMPARE(read.error.isEmpty(), !line.isEmpty());
    QCOMPARE(texts(read.page.lines), line.isEmpty() ? QStringList() : QStringList {line});
}

void TestOfdReader::bomb_stays_within_the_budget()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bomb.ofd"));
    const QByteArray root = R"(<ofd:OFD xmlns:ofd="http://www.ofdspec.org/2016"><ofd:DocBody>)"
                            "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
    const QByteArray document = R"(<ofd:Document xmlns:ofd="http://www.ofdspec.org/2016"><ofd:Pages>)"
                                R"(<ofd:Page ID="1" BaseLoc="Pages/Page_0/Content.xml"/></ofd:Pages></ofd:Document>)";
    // The spaces follow the finished text object but precede the closing tags of the page. A read
    // that stops among them has the whole text in an incomplete document, and the line must still
    // come out.
    QByteArray content = page(
        R"(<ofd:TextObject Boundary="10 20 100 10" Size="4"><ofd:TextCode X="0" Y="4">炸弹</ofd:TextCode></ofd:TextObject>)"
        + QByteArray(200 * 1024 * 1024, ' '));
    // All three parts are needed, since the page is found by way of OFD.xml and Document.xml.
    QVERIFY(write_zip(
        path, {{"OFD.xml", root}, {"Doc_0/Document.xml", document}, {"Doc_0/Pages/Page_0/Content.xml", content}}));
    // Releases the large buffer before the parser process needs memory of its own.
    content.clear();
    ParserProcess parser;
    const ParserProcess::Outcome outcome = parser.read_first_line(path);
    // Running past the time limit would come back as a failure, so this also covers the time and
    // no separate timer is needed.
    QCOMPARE(outcome.failure, std::nullopt);
    QCOMPARE(outcome.line.value_or(QStringLiteral("（无）")), QStringLiteral("炸弹"));
}

// Runs without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestOfdReader)
#include "test_ofd_reader.moc"
