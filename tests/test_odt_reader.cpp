// The OpenDocument text reader: the first paragraph or heading of the body, as Word's reader
// gives its counterparts, and its title candidates; a zip bomb stays within the budget.
#include "parser/parser_process.h"
#include "reader/file_reader.h"
#include "reader/no_line_why.h"
#include "reader/odt/odt_reader.h"
#include "tests/support/zip_writer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks OpenDocument reading at three levels. Small bodies wrapped by content() go straight to
// odt::parse_content, files under DATA go through FileReader, and a generated archive goes through
// ParserProcess. Qt Test calls each _data slot first and then runs the slot of the same name once
// per row, so a new case is usually just a new row. The tests share nothing but DATA and
// content().
const QString DATA = QStringLiteral(TEST_DATA_DIR "/odt");

// Puts body inside office:text and adds the automatic-styles element just when styles is not
// empty. The root tag declares the prefixes office, text, table, style and draw; a fragment using
// another prefix would leave it unbound and the XML invalid for a namespace-aware parser.
QByteArray content(const QByteArray& body, const QByteArray& styles = {})
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )"
           R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
           R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
           R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
           R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
           R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0">)"
        + (styles.isEmpty() ? QByteArray() : "<office:automatic-styles>" + styles + "</office:automatic-styles>")
        + "<office:body><office:text>" + body + "</office:text></office:body></office:document-content>";
}

} // namespace

class TestOdtReader : public QObject
{
    Q_OBJECT

private slots:
    void first_paragraph_data();
    void first_paragraph();
    void files_data();
    void files();
    void title_candidates();
    void bomb_stays_within_the_budget();
};

// The body cells are wrapped in QByteArray because Qt Test stores a bare string literal as a
// QString, which would not match the column type. The line cells rely on that same conversion.
void TestOdtReader::first_paragraph_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("line");

    QTest::newRow("paragraph") << QByteArray("<text:p>标题</text:p><text:p>正文</text:p>") << "标题";
    QTest::newRow("heading") << QByteArray("<text:h text:outline-level=\"1\">Heading</text:h>") << "Heading";
    QTest::newRow("spans joined") << QByteArray("<text:p>Qua<text:span>rterly</text:span> report</text:p>")
                                  << "Quarterly report";
    // text:c gives the number of spaces and its absence means one, so A, three spaces, B, one
    // space, C is expected.
    QTest::newRow("spaces kept by text:s")
        << QByteArray("<text:p>A<text:s text:c=\"3\"/>B<text:s/>C</text:p>") << "A   B C";
    QTest::newRow("white space collapses") << QByteArray("<text:p>A  \n  B</text:p>") << "A B";
    QTest::newRow("tab and line break") << QByteArray("<text:p>A<text:tab/>B<text:line-break/>C</text:p>") << "A\tB\nC";
    // C2 AD is the UTF-8 form of U+00AD. The character has to vanish from the line, not just be
    // invisible, or the comparison with the plain word fails.
    QTest::newRow("soft hyphen dropped") << QByteArray("<text:p>co\xC2\xAD"
                                                       "operation</text:p>")
                                         << "cooperation";
    // Both the citation mark and the paragraph inside the note body must go; keeping either would
    // add "1" or "note" to the title.
    QTest::newRow("note left out") << QByteArray(
        "<text:p>Title<text:note><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>note</text:p></text:note-body></text:note></text:p>")
                                   << "Title";
    // The inner paragraph ends before the outer one does, so its end tag must not be taken for the
    // end of the line.
    QTest::newRow("frame left out") << QByteArray(
        "<text:p><draw:frame><draw:text-box><text:p>box</text:p></draw:text-box></draw:frame>"
        "Caption</text:p>") << "Caption";
    QTest::newRow("table passed over") << QByteArray(
        "<table:table><table:table-row><table:table-cell><text:p>cell</text:p></table:table-cell>"
        "</table:table-row></table:table><text:p>After</text:p>")
                                       << "After";
    QTest::newRow("list item") << QByteArray(
        "<text:list><text:list-item><text:p>Item</text:p></text:list-item></text:list>")
                               << "Item";
    QTest::newRow("section") << QByteArray("<text:section><text:p>In section</text:p></text:section>") << "In section";
    QTest::newRow("declarations before the first paragraph")
        << QByteArray("<text:sequence-decls><text:sequence-decl text:name=\"Figure\"/></text:sequence-decls>"
                      "<text:p>First</text:p>")
        << "First";
    // The deleted text sits in an ordinary text:p ahead of the kept one, so the whole
    // tracked-changes subtree has to be skipped.
    QTest::newRow("tracked deletion is not the text")
        << QByteArray("<text:tracked-changes><text:changed-region><text:deletion><text:p>gone</text:p>"
                      "</text:deletion></text:changed-region></text:tracked-changes><text:p>Kept</text:p>")
        << "Kept";
    // A blank first paragraph still counts as the first: the result is one empty line, and the
    // reader does not move on to "Second".
    QTest::newRow("blank first paragraph") << QByteArray("<text:p/><text:p>Second</text:p>") << "";
}

void TestOdtReader::first_paragraph()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, line);
    // With 1 as the second argument a body of two paragraphs still gives one line;
    // title_candidates passes 40 and gets both of its paragraphs.
    const odt::Paragraphs paragraphs = odt::parse_content(content(body), 1, 1000, false);
    QCOMPARE(paragraphs.error, QString());
    // A failed QCOMPARE leaves the function, so first() below is not reached with an empty list.
    QCOMPARE(paragraphs.candidates.lines.size(), 1);
    QCOMPARE(paragraphs.candidates.lines.first().text, line);
}

void TestOdtReader::files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("why");

    QTest::newRow("chinese") << "chinese_title.odt"
                             << "季度工作总结：华东区"
                             << "";
    QTest::newRow("latin") << "latin_title.odt"
                           << "Budget € 2027 – Résumé draft"
                           << "";
    QTest::newRow("spaces, tab and break") << "spaces_and_breaks.odt"
                                           << "Budget   2026\tDraft\ncooperation"
                                           << "";
    QTest::newRow("heading in a list") << "heading_in_list.odt"
                                       << "一、预算编制说明"
                                       << "";
    QTest::newRow("table first") << "table_first.odt"
                                 << "说明：以上为草案。"
                                 << "";
    QTest::newRow("blank first") << "blank_first.odt"
                                 << "" << NoLineWhy::BLANK_FIRST_LINE;
    // A shell script stands in for a file that is no ZIP archive.
    QTest::newRow("not a package") << "make_fixtures.sh"
                                   << "" << NoLineWhy::damaged(QStringLiteral("无法按 OpenDocument 格式读取"));
}

void TestOdtReader::files()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    QFETCH(QString, why);
    // Declared ahead of the read and not passed to it, yet its text() gives the reason afterwards.
    // Keep it before the call.
    const NoLineWhy told;
    // value_or makes a missing line and an empty line look alike here; the reason compared next is
    // what tells a blank first line from a damaged file.
    QCOMPARE(FileReader::_read_odt_first_line(DATA + QLatin1Char('/') + file).value_or(QString()), line);
    QCOMPARE(told.text(), why);
}

void TestOdtReader::title_candidates()
{
    const TitleCandidates candidates
        = FileReader::_read_odt_title_candidates(DATA + QStringLiteral("/heading_in_list.odt"));
    // The property title differs from the text of the lines, so it is compared on its own.
    QCOMPARE(candidates.property_title, QStringLiteral("年度预算说明"));
    QVERIFY(candidates.lines.size() >= 2);
    QVERIFY(candidates.lines.at(0).title_style);
    QCOMPARE(candidates.lines.at(1).text, QStringLiteral("正文第一段。"));
    QVERIFY(!candidates.lines.at(1).title_style);

    // A paragraph whose automatic style derives from Title.
    const odt::Paragraphs styled = odt::parse_content(
        content("<text:p text:style-name=\"P1\">Report</text:p><text:p>Body</text:p>",
                "<style:style style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name=\"Title\"/>"),
        40,
        500,
        false);
    // The name P1 says nothing about titles, so the flag must come from following P1 to its parent
    // style Title. The second paragraph names no style and stays unmarked.
    QCOMPARE(styled.candidates.lines.size(), 2);
    QVERIFY(styled.candidates.lines.at(0).title_style);
    QVERIFY(!styled.candidates.lines.at(1).title_style);
}

// Content that inflates to hundreds of megabytes is read no further than the reader's limit, in
// the parser process, well within its budget.
void TestOdtReader::bomb_stays_within_the_budget()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bomb.odt"));
    // 200 * 1024 * 1024 is 209,715,200 spaces, which deflate to very little. The text stands
    // before them and the closing tags after them, so a read that stops early has the text but not
    // the end of the paragraph.
    QByteArray xml = content("<text:p>炸弹" + QByteArray(200 * 1024 * 1024, ' ') + "</text:p>");
    QVERIFY(write_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", xml}}));
    // Frees the 200 MB before the parser process starts; the archive is already on disk.
    xml.clear();
    QElapsedTimer timer;
    // Started after the archive is written but before ParserProcess is created, so the time covers
    // the start of the process and not the making of the file.
    timer.start();
    ParserProcess parser;
    const ParserProcess::Outcome outcome = parser.read_first_line(path);
    QCOMPARE(outcome.failure, std::nullopt);
    // The placeholder sets a missing line apart from an empty one in a failure message.
    QCOMPARE(outcome.line.value_or(QStringLiteral("（无）")), QStringLiteral("炸弹"));
    QVERIFY2(timer.elapsed() < parse_protocol::TIME_LIMIT_MS, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(TestOdtReader)
#include "test_odt_reader.moc"
