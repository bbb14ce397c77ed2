// The HTML reader of pages saved under Word's names: the first line a browser shows.
#include "reader/html/html_text_reader.h"

#include <QtTest>

// Feeds small HTML byte arrays to html::parse and checks the title candidates that come back.
// first_line runs once for each row of first_line_data and looks at the first candidate line
// alone, taking an empty string as no line. title_and_headings checks the title element, the
// number of lines and which of them has title_style. The pages are literals, so no files are
// needed.
class TestHtmlReader : public QObject
{
    Q_OBJECT

private slots:
    void first_line_data();
    void first_line();
    void title_and_headings();
};

void TestHtmlReader::first_line_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("line"); // empty: none

    QTest::newRow("paragraph") << QByteArray("<html><body><p>Title</p><p>Body</p></body></html>") << "Title";
    // The script holds a p element inside a string: a reader that took script content for markup
    // would give x instead of Shown.
    QTest::newRow("head, script and style show nothing")
        << QByteArray("<html><head><title>T</title><style>p{}</style><script>var a = '<p>x</p>';</script></head>"
                      "<body><div>Shown</div></body></html>")
        << "Shown";
    QTest::newRow("comments and Word's conditional blocks")
        << QByteArray("<html><body><!--[if gte mso 9]><xml><w:Word>x</w:Word></xml><![endif]-->"
                      "<p class=MsoTitle>Report<o:p></o:p></p></body></html>")
        << "Report";
    QTest::newRow("white space collapses") << QByteArray("<p>  Annual \r\n\t report  </p>") << "Annual report";
    QTest::newRow("inline elements join") << QByteArray("<p>Qua<b>rter</b><span>ly</span></p>") << "Quarterly";
    QTest::newRow("br ends the line") << QByteArray("<body>First<br>Second</body>") << "First";
    QTest::newRow("blank blocks are not shown") << QByteArray("<p> </p><p>\r\n</p><p>Third</p>") << "Third";
    QTest::newRow("character references") << QByteArray("<p>A &amp; B &lt;C&gt; &#20013;&#x6587; &quot;q&quot;</p>")
                                          << QString::fromUtf8("A & B <C> 中文 \"q\"");
    QTest::newRow("utf-8 without a declaration") << QByteArray("<p>\xE4\xB8\xAD\xE6\x96\x87</p>") << "中文";
    // The same text as in the row above, but D6 followed by D0 is not well-formed UTF-8, so the
    // encoding has to be told from the bytes.
    QTest::newRow("gbk without a declaration") << QByteArray("<p>\xD6\xD0\xCE\xC4</p>") << "中文";
    // These four bytes also form valid GBK with other characters, so the expected text depends on
    // the declaration being obeyed.
    QTest::newRow("declared charset") << QByteArray("<meta charset=\"big5\"><p>\xA4\xA4\xA4\xE5</p>") << "中文";
    QTest::newRow("utf-8 byte-order mark") << QByteArray("\xEF\xBB\xBF<p>\xE4\xB8\xAD</p>") << "中";
    QTest::newRow("no text at all") << QByteArray("<html><body><img src=a.png></body></html>") << "";
}

void TestHtmlReader::first_line()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, line);
    const TitleCandidates candidates = html::parse(page, 40, 500, false);
    // first() needs a non-empty list; the null QString used otherwise compares equal to the empty
    // text in the row.
    QCOMPARE(candidates.lines.isEmpty() ? QString() : candidates.lines.first().text, line);
}

void TestHtmlReader::title_and_headings()
{
    const TitleCandidates candidates = html::parse(
        "<html><head><title> 导出 文件 </title></head><body><p>Header</p><h1>Heading</h1><p>Body</p></body></html>",
        40,
        500,
        false);
    QCOMPARE(candidates.property_title, QStringLiteral("导出 文件"));
    // Header, Heading and Body: the title element goes to property_title and adds no line.
    QCOMPARE(candidates.lines.size(), 3);
    QVERIFY(!candidates.lines.at(0).title_style);
    QVERIFY(candidates.lines.at(1).title_style);
    QVERIFY(!candidates.lines.at(2).title_style);
}

QTEST_GUILESS_MAIN(TestHtmlReader)
#include "test_html_reader.moc"
