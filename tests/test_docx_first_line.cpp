// The .docx reader on archives built here from XML, good and broken.
#include "reader/file_reader.h"
#include "reader/word/docx_paragraph_reader.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_files.h"
#include "tests/support/zip_writer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray document_xml(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
                          " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
                          " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
                          "<w:body>%1<w:sectPr/></w:body></w:document>")
        .arg(body)
        .toUtf8();
}

// The text is inserted as it is, so a literal & or < would have to be passed as an entity.
// xml:space="preserve" marks leading and trailing blanks as significant, which the rows about
// trimming and blank paragraphs depend on.
QString run(const QString& text)
{
    return QStringLiteral("<w:r><w:t xml:space=\"preserve\">%1</w:t></w:r>").arg(text);
}

// Takes any markup allowed inside w:p, not just runs: rows also pass hyperlinks, fields, inline
// controls and w:pPr.
QString paragraph(const QString& content)
{
    return QStringLiteral("<w:p>%1</w:p>").arg(content);
}

// A content control as Word writes it: properties first, then the content shown in its place.
QString control(const QString& content, const QString& properties = QString())
{
    // The two-argument arg() fills both places in one pass, so a %1 or %2 occurring in the
    // properties would not be replaced by the content.
    return QStringLiteral("<w:sdt><w:sdtPr>%1<w:id w:val=\"-1\"/></w:sdtPr><w:sdtEndPr/>"
                          "<w:sdtContent>%2</w:sdtContent></w:sdt>")
        .arg(properties, content);
}

// Passed as the properties of control(). The w:showingPlcHdr element without a w:val means "on";
// the row that switches it off spells out w:val="false".
const QString SHOWING_PLACEHOLDER = QStringLiteral("<w:placeholder><w:docPart w:val=\"DefaultPlaceholder\"/>"
                                                   "</w:placeholder><w:showingPlcHdr/>");

} // namespace

// Lets QList<ZipEntry> be a test data column, which is stored as a QVariant. The macro has to
// stand outside any namespace and before failures_data() uses the type.
Q_DECLARE_METATYPE(ZipEntry)

class TestDocxFirstLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in order of declaration. A slot ending in _data fills the
    // table for the slot of the same name, which then runs once per row.
    void first_line_data();
    void first_line();
    void failures_data();
    void failures();
    void reads_only_the_first_paragraph();
    void size_limit();
    void many_open_fields();

private:
    // Shared by all tests and removed with the test object. Tests use different file names here,
    // while the rows of one table write to the same name again and again.
    QTemporaryDir m_dir;
};

// Each row pairs a body fragment with the text expected from its first paragraph.
void TestDocxFirstLine::first_line_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected"); // empty: no line

    // A complex field is not one element but a series of sibling runs: begin, instruction,
    // separate, result, end. The reader therefore has to carry the field's state from run to run.
    const QString field_begin = QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>");
    const QString field_separate = QStringLiteral("<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>");
    const QString field_end = QStringLiteral("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
    auto instruction
        = [](const QString& text) { return QStringLiteral("<w:r><w:instrText>%1</w:instrText></w:r>").arg(text); };

    QTest::newRow("one run") << paragraph(run(QStringLiteral("季度报告"))) << "季度报告";
    // A blank first paragraph settles the answer: the result is no line, not the text of the
    // second paragraph.
    QTest::newRow("blank first, text in the second")
        << paragraph(run(QStringLiteral("  "))) + paragraph(run(QStringLiteral("第二段"))) << "";
    QTest::newRow("empty first paragraph") << QStringLiteral("<w:p/>") + paragraph(run(QStringLiteral("第二段"))) << "";
    QTest::newRow("no paragraphs") << QString() << "";
    // The ideographic spaces and blanks at both ends go, while the single space between the two
    // words stays.
    QTest::newRow("spaces and U+3000 around")
        << paragraph(run(QStringLiteral("\u3000 项目 计划 \u3000"))) << "项目 计划";
    // None of these wrappers may hide its runs or change their order. The hyperlink declares the
    // prefix r itself because document_xml() does not bind it; an unbound prefix would make the
    // XML malformed.
    QTest::newRow("runs in hyperlink, insertion, smart tag, content control")
        << paragraph(run(QStringLiteral("见")) + QStringLiteral("<w:hyperlink r:id=\"rId4\" xmlns:r=\"urn:r\">")
                     + run(QStringLiteral("链接")) + QStringLiteral("</w:hyperlink><w:ins w:id=\"1\">")
                     + run(QStringLiteral("新增")) + QStringLiteral("</w:ins><w:smartTag w:element=\"date\">")
                     + run(QStringLiteral("三月")) + QStringLiteral("</w:smartTag><w:sdt><w:sdtContent>")
                     + run(QStringLiteral("控件")) + QStringLiteral("</w:sdtContent></w:sdt>"))
        << "见链接新增三月控件";
    // Traced: 第 stands before the field, " PAGE " falls between begin and separate and is dropped,
    // 3 falls between separate and end and is kept, 页 follows the field. Together they give 第3页.
    QTest::newRow("complex field: result kept, instruction dropped")
        << paragraph(run(QStringLiteral("第")) + field_begin + instruction(QStringLiteral(" PAGE ")) + field_separate
                     + run(QStringLiteral("3")) + field_end + run(QStringLiteral("页")))
        << "第3页";
    // 内层 is the result of the inner field, but the outer field has not reached its separate yet,
    // so it still belongs to an instruction and is dropped. Only 结果, after the outer separate, is
    // shown.
    QTest::newRow("field nested in an instruction")
        << paragraph(field_begin + instruction(QStringLiteral(" IF ")) + field_begin
                     + instruction(QStringLiteral(" DATE ")) + field_separate + run(QStringLiteral("内层")) + field_end
                     + field_separate + run(QStringLiteral("结果")) + field_end)
        << "结果";
    // Here the instruction is an attribute and the element's content is the result, so the runs
    // inside count as ordinary text.
    QTest::newRow("simple field") << paragraph(QStringLiteral("<w:fldSimple w:instr=\" DATE \">")
                                               + run(QStringLiteral("2027年")) + QStringLiteral("</w:fldSimple>"))
                                  << "2027年";
    // Deleted text has its own element, w:delText, but moved-away text sits in a plain w:t. It can
    // only be recognised by the enclosing w:moveFrom.
    QTest::newRow("deleted and moved-away text dropped") << paragraph(
        run(QStringLiteral("新")) + QStringLiteral("<w:del><w:r><w:delText>旧</w:delText></w:r></w:del><w:moveFrom>")
        + run(QStringLiteral("移走")) + QStringLiteral("</w:moveFrom>") + run(QStringLiteral("标题")))
                                                         << "新标题";
    // The same element name w:tab defines a tab stop inside w:pPr and is a tab character inside a
    // run. Both w:br and w:cr become a newline, so the returned "line" is the whole paragraph and
    // may contain line breaks.
    QTest::newRow("tab, break and carriage return; tab stops are no tabs") << paragraph(
        QStringLiteral("<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                       "<w:r><w:t>甲</w:t><w:tab/><w:t>乙</w:t><w:br/><w:t>丙</w:t><w:cr/><w:t>丁</w:t></w:r>"))
                                                                           << "甲\t乙\n丙\n丁";
    // A paragraph in a table cell does not count as a paragraph of the body, so the search goes on
    // behind the table.
    QTest::newRow("table before the first paragraph") << QStringLiteral("<w:tbl><w:tr><w:tc>")
            + paragraph(run(QStringLiteral("单元格"))) + QStringLiteral("</w:tc></w:tr></w:tbl>")
            + paragraph(run(QStringLiteral("正文"))) << "正文";
    // Content controls: Word shows their content as paragraphs of the body.
    QTest::newRow("cover-page content control")
        << control(paragraph(run(QStringLiteral("年度审计报告"))) + paragraph(run(QStringLiteral("2027年"))),
                   QStringLiteral("<w:docPartObj><w:docPartGallery w:val=\"Cover Pages\"/><w:docPartUnique/>"
                                  "</w:docPartObj>"))
            + paragraph(run(QStringLiteral("正文")))
        << "年度审计报告";
    QTest::newRow("nested content controls") << control(control(control(paragraph(run(QStringLiteral("内层标题"))))))
            + paragraph(run(QStringLiteral("正文")))
                                             << "内层标题";
    QTest::newRow("custom XML around a control") << QStringLiteral("<w:customXml w:element=\"title\">")
            + control(paragraph(run(QStringLiteral("标题"))))
            + QStringLiteral("</w:customXml>") << "标题";
    // A control is transparent for blank paragraphs too: the empty one inside ends the search just
    // as it would directly in the body.
    QTest::newRow("blank paragraph in a control is the first")
        << control(QStringLiteral("<w:p/>")) + paragraph(run(QStringLiteral("正文"))) << "";
    QTest::newRow("table in a control is no paragraph") << control(QStringLiteral("<w:tbl><w:tr><w:tc>")
                                                                   + paragraph(run(QStringLiteral("单元格")))
                                                                   + QStringLiteral("</w:tc></w:tr></w:tbl>"))
            + paragraph(run(QStringLiteral("正文"))) << "正文";
    QTest::newRow("control showing its placeholder is passed over")
        << control(paragraph(run(QStringLiteral("[文档标题]"))), SHOWING_PLACEHOLDER)
            + paragraph(run(QStringLiteral("采购合同")))
        << "采购合同";
    // Only the outer control carries the placeholder mark; the inner one must be treated as
    // placeholder because of its ancestor.
    QTest::newRow("placeholder inherited by nested controls")
        << control(control(paragraph(run(QStringLiteral("[作者]")))), SHOWING_PLACEHOLDER)
            + paragraph(run(QStringLiteral("采购合同")))
        << "采购合同";
    QTest::newRow("placeholder switched off is text")
        << control(paragraph(run(QStringLiteral("采购合同"))), QStringLiteral("<w:showingPlcHdr w:val=\"false\"/>"))
        << "采购合同";
    QTest::newRow("inline placeholder dropped, the rest kept") << paragraph(
        run(QStringLiteral("甲方：")) + control(run(QStringLiteral("单击此处输入文字")), SHOWING_PLACEHOLDER))
                                                               << "甲方：";
    // What remains after dropping the placeholder is a single blank, yet the search continues.
    // This differs from a blank paragraph without a placeholder, which yields no line.
    QTest::newRow("paragraph of an inline placeholder only is passed over")
        << paragraph(run(QStringLiteral(" ")) + control(run(QStringLiteral("[日期]")), SHOWING_PLACEHOLDER))
            + paragraph(run(QStringLiteral("会议纪要")))
        << "会议纪要";
    // The text box puts a whole w:p inside a run of the outer paragraph. Its text must not be
    // mixed in, and its closing tag must not be taken for the end of the outer paragraph. The
    // fallback is an alternative form of the same content, so it is left out as well.
    QTest::newRow("text box and fallback content left out")
        << paragraph(run(QStringLiteral("标题"))
                     + QStringLiteral("<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
                                      "<w:drawing><wps:txbx><w:txbxContent>")
                     + paragraph(run(QStringLiteral("框内")))
                     + QStringLiteral("</w:txbxContent></wps:txbx></w:drawing>"
                                      "</mc:Choice><mc:Fallback>")
                     + run(QStringLiteral("备用")) + QStringLiteral("</mc:Fallback></mc:AlternateContent></w:r>"))
        << "标题";
}

void TestDocxFirstLine::first_line()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    const QString path = m_dir.filePath(QStringLiteral("文档.docx"));
    QVERIFY(write_zip(path, {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document_xml(body)}}));

    // Capturing starts once the archive is written. The output must stay empty even for rows
    // expecting no line: a document without a title line is not a failure and prints no message.
    StdoutCapture capture;
    const std::optional<QString> line = FileReader::read_first_line(path);
    QCOMPARE(capture.lines(), QStringList());
    // No line means std::nullopt, so an optional holding an empty string would fail here. In the
    // other branch value_or() makes a missing line show up as <nothing> in the failure report.
    if (expected.isEmpty())
        QCOMPARE(line, std::nullopt);
    else
        QCOMPARE(line.value_or(QStringLiteral("<nothing>")), expected);
}

// Each row gives either archive entries or raw file bytes, and the part of the message that names
// the cause. An empty password means the archive is written unencrypted.
void TestDocxFirstLine::failures_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries"); // none: the file holds `raw` instead
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("reason");

    const QByteArray good = document_xml(paragraph(run(QStringLiteral("标题"))));
    QTest::newRow("not a zip") << QList<ZipEntry>() << QByteArray("plain text, not an archive") << QByteArray()
                               << "cannot be opened as a zip archive";
    // The length 13 is 8 escaped bytes plus the 5 of " rest". This file is no zip either, but it
    // must be reported as an encrypted document and not with the general reason of the row above.
    QTest::newRow("compound file") << QList<ZipEntry>() << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13)
                                   << QByteArray() << "an encrypted document";
    QTest::newRow("no document part") << QList<ZipEntry> {{"word/styles.xml", "<w:styles/>"}} << QByteArray()
                                      << QByteArray() << "has no word/document.xml";
    // The w:p is still open when w:body closes, so the error lies in the markup itself. The next
    // row has no such error and merely stops too early.
    QTest::newRow("malformed XML") << QList<ZipEntry> {{"word/document.xml", "<w:document><w:body><w:p></w:body>"}}
                                   << QByteArray() << QByteArray() << "malformed XML";
    // The cut falls just before the text element, right after the complete tag <w:r>. Everything
    // up to there is well formed, so only the missing rest can be reported.
    QTest::newRow("XML cut short") << QList<ZipEntry> {{"word/document.xml", good.left(good.indexOf("<w:t"))}}
                                   << QByteArray() << QByteArray() << "ends before its XML is complete";
    // The XML is well formed and even has an element called p, but it is not in the
    // word-processing namespace. It must be reported as the wrong kind of document, not as one
    // without a title.
    QTest::newRow("not word-processing XML") << QList<ZipEntry> {{"word/document.xml", "<sheet><p>标题</p></sheet>"}}
                                             << QByteArray() << QByteArray() << "no word-processing document";
    QTest::newRow("encrypted entry") << QList<ZipEntry> {{"word/document.xml", good}} << QByteArray()
                                     << QByteArray("secret") << "is encrypted";
}

void TestDocxFirstLine::failures()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, password);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("broken.docx"));
    // An empty entry list selects the raw bytes. For archives, a null pointer instead of an empty
    // string tells write_zip that there is no password.
    if (entries.isEmpty())
        write_test_file(path, raw);
    else
        QVERIFY(write_zip(path, entries, password.isEmpty() ? nullptr : password.constData()));

    StdoutCapture capture;
    const std::optional<QString> line = FileReader::_read_docx_first_line(path);
    const QStringList lines = capture.lines();
    QCOMPARE(line, std::nullopt);
    // Exactly one message per failure. QCOMPARE leaves the test when it fails, so lines.first()
    // below is never called on an empty list.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("读取DOCX文件失败: ")) && lines.first().contains(reason)
                 && lines.first().contains(path),
             qPrintable(lines.first()));
}

// The rest of the part is never inflated nor parsed: a broken tail after the first paragraph
// goes unnoticed, and only a little of the many megabytes is inflated.
void TestDocxFirstLine::reads_only_the_first_paragraph()
{
    QString body = paragraph(run(QStringLiteral("首段标题")));
    // Each filler paragraph takes about 72 bytes in UTF-8, so 100000 of them come to roughly 7 MB,
    // well above the 5 MB checked below.
    for (int i = 0; i < 100000; ++i)
        body += paragraph(run(QStringLiteral("填充段落 %1").arg(i)));
    QByteArray xml = document_xml(body);
    // The only closing body tag is replaced by something no parser accepts, so a reader that went
    // through to the end would report an error instead of the title.
    xml.replace("</w:body>", "<<< not XML at all");
    QVERIFY(xml.size() > 5 * 1024 * 1024);
    const QString path = m_dir.filePath(QStringLiteral("large.docx"));
    QVERIFY(write_zip(path, {{"word/document.xml", xml}}));

    // The reader is used directly because bytes_inflated() is needed. FileReader is tried on the
    // same file afterwards and must also print nothing.
    word::DocxParagraphReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.error_string()));
    QString text;
    QCOMPARE(reader.next_paragraph(text), word::DocxParagraphReader::Next::Paragraph);
    QCOMPARE(text, QStringLiteral("首段标题"));
    // An upper bound, not an exact amount: it leaves room for reading in blocks but is far below
    // the size of the part.
    QVERIFY2(reader.bytes_inflated() <= 64 * 1024, qPrintable(QString::number(reader.bytes_inflated())));

    StdoutCapture capture;
    QCOMPARE(FileReader::_read_docx_first_line(path), std::optional<QString>(QStringLiteral("首段标题")));
    QCOMPARE(capture.lines(), QStringList());
}

void TestDocxFirstLine::size_limit()
{
    const qint64 limit = 64 * 1024;
    // Plain ASCII takes one byte per character in UTF-8, so text.size() can be compared directly
    // with the limit in bytes.
    const QString long_text(100000, QLatin1Char('x'));
    const QString path = m_dir.filePath(QStringLiteral("limit.docx"));

    // A first paragraph cut by the limit is returned as far as it was read.
    QVERIFY(write_zip(path, {{"word/document.xml", document_xml(paragraph(run(long_text)))}}));
    word::DocxParagraphReader cut(limit);
    QVERIFY(cut.open(path));
    QString text;
    QCOMPARE(cut.next_paragraph(text), word::DocxParagraphReader::Next::Paragraph);
    // The text stays below the limit because the markup in front of it counts towards the 65536
    // bytes too.
    QVERIFY(text.size() > limit / 2 && text.size() < limit);
    QVERIFY(long_text.startsWith(text));
    QCOMPARE(cut.bytes_inflated(), limit);
    // Once a paragraph has been returned, reaching the limit is a normal end. Without one it is
    // Failed, as the second half of this test checks.
    QCOMPARE(cut.next_paragraph(text), word::DocxParagraphReader::Next::End);

    // No paragraph at all within the limit is a failure.
    QString table = QStringLiteral("<w:tbl>");
    // Each row takes 89 bytes, so the table is about 445000 bytes long and the limit falls inside
    // it. The body paragraph behind it is never reached, and the cell paragraphs do not count.
    for (int i = 0; i < 5000; ++i)
        table += QStringLiteral("<w:tr><w:tc>") + paragraph(run(QStringLiteral("单元格")))
            + QStringLiteral("</w:tc></w:tr>");
    // Another file: the first one is still open, and Windows cannot replace an open file.
    const QString table_path = m_dir.filePath(QStringLiteral("table.docx"));
    QVERIFY(write_zip(table_path,
                      {{"word/document.xml",
                        document_xml(table + QStringLiteral("</w:tbl>") + paragraph(run(QStringLiteral("正文"))))}}));
    word::DocxParagraphReader none(limit);
    QVERIFY(none.open(table_path));
    QCOMPARE(none.next_paragraph(text), word::DocxParagraphReader::Next::Failed);
    QVERIFY2(none.error_string().contains(QStringLiteral("no further paragraph within its first 65536 bytes")),
             qPrintable(none.error_string()));
}

// Each element must cost the same however many fields are open, or a hostile first paragraph
// stalls the batch.
void TestDocxFirstLine::many_open_fields()
{
    // No field is ever closed, so 100000 are open at the end. All have passed their separate,
    // which makes the last run a visible result. Looking through all open fields at each new one
    // would take about 5 billion steps.
    QString content;
    for (int i = 0; i < 100000; ++i)
        content
            += QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"/><w:fldChar w:fldCharType=\"separate\"/></w:r>");
    content += run(QStringLiteral("结果"));
    const QString path = m_dir.filePath(QStringLiteral("fields.docx"));
    QVERIFY(write_zip(path,
                      {{"word/document.xml", document_xml(paragraph(content) + paragraph(run(QStringLiteral("x"))))}}));

    // Started after the archive is written, so that building the large file does not count towards
    // the time limit.
    QElapsedTimer timer;
    timer.start();
    StdoutCapture capture;
    QCOMPARE(FileReader::_read_docx_first_line(path), std::optional<QString>(QStringLiteral("结果")));
    QCOMPARE(capture.lines(), QStringList());
#ifndef CORVANEL_SANITIZED
    // Under a sanitizer every memory access is slower; the bound then says nothing about the code.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
#endif
}

// The tests need an event-capable application object but no GUI. The moc file has to be included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDocxFirstLine)
#include "test_docx_first_line.moc"
