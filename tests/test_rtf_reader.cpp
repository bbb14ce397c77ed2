// The RTF reader: the first paragraph of the body, whatever the destinations, code pages and
// Unicode escapes around it, and the files LibreOffice writes.
#include "reader/file_reader.h"
#include "reader/no_line_why.h"
#include "reader/rtf/rtf_reader.h"

#include <QtTest>

namespace {

// Feeds RTF to the parser and compares the paragraphs that come back. Table rows with small inline
// documents go straight to rtf::parse, one construct per row, while fixture files under DATA go
// through FileReader, so the reason reported for a missing line is covered too. The last two tests
// look at title hints and at how much input the parser pulls from a source. The tests share no
// state beyond DATA and can run in any order.
const QString DATA = QStringLiteral(TEST_DATA_DIR "/rtf");

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name. Renaming one of a pair without the other leaves QFETCH with no
// columns to read.
class TestRtfReader : public QObject
{
    Q_OBJECT

private slots:
    void first_paragraph_data();
    void first_paragraph();
    void files_data();
    void files();
    void title_candidates();
    void reading_stops_after_the_paragraphs_asked_for();
};

void TestRtfReader::first_paragraph_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("line"); // of the first paragraph; empty for none

    // The font table group is left open here, so text appended after it must start with the
    // closing brace, as both rows using it do.
    const QByteArray fonts
        = R"({\fonttbl{\f0\froman\fcharset0 Times New Roman;}{\f1\fnil\fcharset134 \'cb\'ce\'cc\'e5;})";
    QTest::newRow("plain") << QByteArray(R"({\rtf1\ansi Hello world\par second\par})") << "Hello world";
    QTest::newRow("gbk by the document code page")
        << QByteArray(R"({\rtf1\ansi\ansicpg936 \'d6\'d0\'ce\'c4\'b1\'ea\'cc\'e2\par})") << "中文标题";
    // Charset 134 makes \f1 GBK, so \'d6\'d0 is 中 although the document says 1252; back in \f0,
    // \'e9 is é. Of the two spaces after \f0, the first only ends the control word and the second
    // is text.
    QTest::newRow("gbk by the font's charset, not the document's")
        << QByteArray(R"({\rtf1\ansi\ansicpg1252)") + fonts + R"(}\f1 \'d6\'d0\'ce\'c4\f0  and \'e9\par})"
        << "中文 and é";
    QTest::newRow("an ANSI font in a GBK document holds GBK")
        << QByteArray(R"({\rtf1\ansi\ansicpg936{\fonttbl{\f0\fcharset0 Arial;}}\f0 \'d6\'d0\'ce\'c4\par})") << "中文";
    QTest::newRow("double-byte text in the associated font")
        << QByteArray(R"({\rtf1\ansi)") + fonts + R"(}\loch\f0\dbch\af1 \'d6\'d0\'ce\'c4\par})"
        << "中文";
    QTest::newRow("unicode with its fallback skipped")
        << QByteArray(R"({\rtf1\ansi\ansicpg936\uc2 \u23395\'bc\'be\u24230?? report\par})") << "季度 report";
    QTest::newRow("uc0: no fallback") << QByteArray(R"({\rtf1\uc0\u20013\u25991\par})") << "中文";
    QTest::newRow("negative unicode and a surrogate pair") << QByteArray(R"({\rtf1\uc1\u-30000?\u-10176?\u-9216?\par})")
                                                           << QString::fromUtf8("\xE8\xAB\x90\xF0\xA0\x80\x80");
    // Only one of the two fallback units is there before the brace. The pending skip must end with
    // the group, or it would swallow the X.
    QTest::newRow("fallback cut short by a group end")
        << QByteArray(R"({\rtf1\uc2{\u20013?}X\par})") << QString::fromUtf8("中X");
    QTest::newRow("destinations skipped")
        << QByteArray(R"({\rtf1{\colortbl;\red0\green0\blue0;}{\stylesheet{\s0 Normal;}}{\info{\author 张三}})"
                      R"({\*\generator Writer;}{\header 页眉文字\par}{\footer 页脚\par}{\*\bkmkstart a}Title\par})")
        << "Title";
    // The four raw bytes are an opening brace, a closing brace, a backslash and a NUL. They have
    // to be skipped by the count in \bin4, since parsing them would upset the group nesting. The
    // explicit length 4 keeps the NUL in the array.
    QTest::newRow("picture skipped, with binary data")
        << QByteArray(R"({\rtf1{\pict\pngblip\bin4 )") + QByteArray("\x7B\x7D\\\x00", 4) + R"(}Caption\par})"
        << "Caption";
    QTest::newRow("field result kept, instruction dropped")
        << QByteArray(R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link text}}\par})") << "link text";
    QTest::newRow("field instruction without the star")
        << QByteArray(R"({\rtf1{\field{\fldinst PAGE}{\fldrslt 1}} of 3\par})") << "1 of 3";
    // The \par inside the footnote must not end the paragraph around it.
    QTest::newRow("footnote left out") << QByteArray(R"({\rtf1 Text{\footnote note\par}\par})") << "Text";
    QTest::newRow("list number left out") << QByteArray(R"({\rtf1{\listtext 1.\tab}First item\par})") << "First item";
    QTest::newRow("escaped braces and backslash") << QByteArray(R"({\rtf1 a\{b\}c\\d\par})") << "a{b}c\\d";
    // The expected literal is split because a hex escape takes every hex digit that follows: D, E
    // and F would otherwise be read as part of the escapes before them.
    QTest::newRow("tab, line and special characters")
        << QByteArray(R"({\rtf1 A\tab B\line C\~D\emdash E\lquote F\rquote\par})")
        << QString::fromUtf8("A\tB\nC\xC2\xA0"
                             "D\xE2\x80\x94"
                             "E\xE2\x80\x98"
                             "F\xE2\x80\x99");
    QTest::newRow("optional hyphen not shown") << QByteArray(R"({\rtf1 co\-operation\par})") << "cooperation";
    QTest::newRow("hidden text left out") << QByteArray(R"({\rtf1 Shown{\v hidden} too\par})") << "Shown too";
    // The reader must not move on to "Second": a blank first paragraph is itself the answer.
    QTest::newRow("blank first paragraph gives none") << QByteArray(R"({\rtf1\pard \par Second\par})") << "";
    QTest::newRow("table paragraphs left out")
        << QByteArray(R"({\rtf1\trowd\pard\intbl Cell\cell\row\pard After\par})") << "After";
    QTest::newRow("sect ends a paragraph") << QByteArray(R"({\rtf1 One\sect Two\par})") << "One";
    // An ordinary literal, not a raw one, so that \n puts a real line feed after the backslash.
    QTest::newRow("backslash before a line end is a par") << QByteArray("{\\rtf1 One\\\nTwo\\par}") << "One";
    QTest::newRow("source line ends carry nothing") << QByteArray("{\\rtf1 Ti\r\ntle\\par}") << "Title";
    QTest::newRow("document without a par") << QByteArray(R"({\rtf1 Only text})") << "Only text";
    QTest::newRow("document cut inside its paragraph") << QByteArray(R"({\rtf1 Cut here)") << "Cut here";
    QTest::newRow("big5 font") << QByteArray(R"({\rtf1{\fonttbl{\f2\fcharset136 x;}}\f2 \'a4\'a4\'a4\'e5\par})")
                               << QString::fromUtf8("中文");
    QTest::newRow("explicit font code page")
        << QByteArray(R"({\rtf1{\fonttbl{\f2\cpg1251 x;}}\f2 \'cf\'f0\par})") << QString::fromUtf8("Пр");
    // 5,001 groups are opened and none closed; the paragraph ended before the nesting must still
    // come out.
    QTest::newRow("nesting deeper than any document") << QByteArray(5000, '{').prepend("{\\rtf1 Top\\par") << "Top";
}

void TestRtfReader::first_paragraph()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, line);
    const rtf::Paragraphs paragraphs = rtf::parse(rtf, 1, 1000);
    // Checked first, so that a row expecting an empty line cannot pass merely because the input
    // was rejected as not RTF.
    QVERIFY(!paragraphs.not_rtf);
    // No paragraph at all and a paragraph with empty text compare equal here, as a null QString
    // equals an empty one.
    QCOMPARE(paragraphs.candidates.lines.isEmpty() ? QString() : paragraphs.candidates.lines.first().text, line);
}

void TestRtfReader::files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("why");

    QTest::newRow("chinese") << "chinese_title.rtf"
                             << "季度工作总结：华东区"
                             << "";
    QTest::newRow("latin") << "latin_title.rtf"
                           << "Budget € 2027 – Résumé draft"
                           << "";
    QTest::newRow("spaces, tab and break") << "spaces_and_breaks.rtf"
                                           << "Budget   2026\tDraft\ncooperation"
                                           << "";
    QTest::newRow("table first") << "table_first.rtf"
                                 << "说明：以上为草案。"
                                 << "";
    QTest::newRow("blank first") << "blank_first.rtf"
                                 << "" << NoLineWhy::BLANK_FIRST_LINE;
    // A shell script from the same folder stands in for a file with the wrong content; the reader
    // has to name that as the reason.
    QTest::newRow("not rtf at all") << "make_fixtures.sh"
                                    << "" << NoLineWhy::damaged(QStringLiteral("不是 RTF 文档"));
}

void TestRtfReader::files()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    QFETCH(QString, why);
    // Created before the read and asked after it: the reason arrives without being passed through
    // the call.
    const NoLineWhy told;
    const std::optional<QString> read = FileReader::_read_rtf_first_line(DATA + QLatin1Char('/') + file);
    QCOMPARE(read.value_or(QString()), line);
    QCOMPARE(told.text(), why);
}

void TestRtfReader::title_candidates()
{
    // \pard resets paragraph properties, so \outlinelevel0 applies to "Heading" alone. The title
    // bytes are GBK, decoded by the document's code page.
    const rtf::Paragraphs paragraphs
        = rtf::parse(QByteArray(R"({\rtf1\ansi\ansicpg936{\info{\title \'c4\'ea\'b6\'c8\'b1\'a8\'b8\'e6}{\author x}})"
                                R"(\pard\fs20 header\par\pard\outlinelevel0\fs44 Heading\par\pard Body\par})"),
                     40,
                     500);
    QCOMPARE(paragraphs.candidates.property_title, QStringLiteral("年度报告"));
    // Fewer than the 40 asked for, as the document ends first; the \info group adds no line of its
    // own.
    QCOMPARE(paragraphs.candidates.lines.size(), 3);
    QCOMPARE(paragraphs.candidates.lines.at(1).text, QStringLiteral("Heading"));
    QVERIFY(paragraphs.candidates.lines.at(1).title_style);
    QVERIFY(!paragraphs.candidates.lines.at(0).title_style);
    // \fs counts half-points: 44 gives 22.0 and 20 gives 10.0.
    QCOMPARE(paragraphs.candidates.lines.at(1).font_size, 22.0);
    QCOMPARE(paragraphs.candidates.lines.at(0).font_size, 10.0);
}

// A first paragraph needs no more than its bytes: the rest of a huge document is never read.
void TestRtfReader::reading_stops_after_the_paragraphs_asked_for()
{
    qint64 given = 0;
    // The first call delivers the 17 bytes of the start, and later calls fill the whole buffer
    // with x. It never returns 0, so a parser that waited for the end of input would not return.
    const rtf::Source endless = [&given](char* data, qint64 size) {
        static const QByteArray start("{\\rtf1 First\\par ");
        const QByteArray chunk = given == 0 ? start : QByteArray(int(size), 'x');
        const qint64 n = std::min<qint64>(size, chunk.size());
        std::copy_n(chunk.constData(), n, data);
        given += n;
        return n;
    };
    const rtf::Paragraphs paragraphs = rtf::parse(endless, 1, 100);
    QCOMPARE(paragraphs.candidates.lines.size(), 1);
    QCOMPARE(paragraphs.candidates.lines.first().text, QStringLiteral("First"));
    // The bound leaves room for reading ahead in blocks, so the parser need not stop exactly at
    // \par.
    QVERIFY(given < 1024 * 1024);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRtfReader)
#include "test_rtf_reader.moc"
