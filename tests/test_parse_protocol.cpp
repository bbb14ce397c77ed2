#include "parser/parse_protocol.h"
#include "reader/file_reader.h"

#include <QtTest>

// The lines between the program and its parser process: every path survives the trip as one
// line, and a reply the program does not recognise is never taken for a first line.
class TestParseProtocol : public QObject
{
    Q_OBJECT

private slots:
    void paths_travel_as_one_line_data();
    void paths_travel_as_one_line();
    void replies_data();
    void replies();
    void title_requests();
    void candidates_travel_whole();
    void why_travels_with_no_line_data();
    void why_travels_with_no_line();
    void broken_candidates_are_invalid_data();
    void broken_candidates_are_invalid();
};

void TestParseProtocol::paths_travel_as_one_line_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("chinese") << QStringLiteral("/文档/季度报告.pdf");
    // A raw line feed here would split the request in two, so it has to be escaped on the way out
    // and restored on the way back.
    QTest::newRow("newline in the name") << QStringLiteral("/a\nb.pdf");
    QTest::newRow("quotes and backslashes") << QStringLiteral("C:\\x\\\"y\".pdf");
    // These four UTF-8 bytes are one character outside the basic plane, which QString holds as a
    // surrogate pair; both halves must survive.
    QTest::newRow("astral") << QString::fromUtf8("/\xF0\x9F\x93\x84.docx");
    QTest::newRow("control characters") << QStringLiteral("/\t\x1b.doc");
}

void TestParseProtocol::paths_travel_as_one_line()
{
    QFETCH(QString, path);
    const QByteArray line = parse_protocol::request(path);
    // Ending in a line feed and holding exactly one means that the only line feed is the
    // terminator, so a reader that splits at line feeds gets the whole request.
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    QCOMPARE(parse_protocol::path_of_request(line), std::optional<QString>(path));
    // OCR is off unless the caller asks for it.
    QVERIFY(!parse_protocol::ocr_requested(line));
    QVERIFY(parse_protocol::ocr_requested(parse_protocol::request(path, true)));
}

void TestParseProtocol::replies_data()
{
    using Kind = parse_protocol::Reply::Kind;
    QTest::addColumn<QByteArray>("line");
    // The kind is kept as an int, so the enum needs no metatype declaration to serve as a test
    // column.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("by_ocr");

    QTest::newRow("line") << parse_protocol::line_reply(QStringLiteral("季度报告")) << int(Kind::Line)
                          << QStringLiteral("季度报告") << false;
    QTest::newRow("recognised line") << parse_protocol::line_reply(QStringLiteral("房屋租赁合同"), true)
                                     << int(Kind::Line) << QStringLiteral("房屋租赁合同") << true;
    // Finding no line is a valid answer with a kind of its own, distinct from Invalid, which
    // stands for a reply that cannot be understood.
    QTest::newRow("no line") << parse_protocol::line_reply(std::nullopt) << int(Kind::NoLine) << QString() << false;
    QTest::newRow("diagnostic") << parse_protocol::diagnostic_reply(QStringLiteral("Poppler读取失败: x"))
                                << int(Kind::Diagnostic) << QStringLiteral("Poppler读取失败: x") << false;
    QTest::newRow("memory") << parse_protocol::memory_limit_reply() << int(Kind::MemoryLimit) << QString() << false;
    // An empty string is not another way to say that there is no line: it is Invalid, while
    // std::nullopt above gives NoLine.
    QTest::newRow("empty line is no first line")
        << QByteArray("{\"line\":\"\"}\n") << int(Kind::Invalid) << QString() << false;
    QTest::newRow("line of another type") << QByteArray("{\"line\":42}\n") << int(Kind::Invalid) << QString() << false;
    QTest::newRow("unknown limit") << QByteArray("{\"limit\":\"disk\"}\n") << int(Kind::Invalid) << QString() << false;
    // Plain text that lands among the replies must come out as Invalid with an empty text, not as
    // a first line.
    QTest::newRow("not json") << QByteArray("Out of memory\n") << int(Kind::Invalid) << QString() << false;
    QTest::newRow("array") << QByteArray("[\"line\"]\n") << int(Kind::Invalid) << QString() << false;
}

void TestParseProtocol::replies()
{
    QFETCH(QByteArray, line);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, by_ocr);
    const parse_protocol::Reply reply = parse_protocol::parse_reply(line);
    QCOMPARE(int(reply.kind), kind);
    QCOMPARE(reply.text, text);
    QCOMPARE(reply.recognised_by_ocr, by_ocr);
}

void TestParseProtocol::title_requests()
{
    const QString path = QStringLiteral("/文档/a\nb.pdf");
    // Both values are tried because the title and OCR flags are independent: a title request stays
    // one whether or not it asks for OCR.
    for (const bool ocr : {false, true}) {
        const QByteArray line = parse_protocol::title_request(path, ocr);
        QCOMPARE(line.count('\n'), 1);
        QCOMPARE(parse_protocol::path_of_request(line), std::optional<QString>(path));
        QVERIFY(parse_protocol::title_requested(line));
        QCOMPARE(parse_protocol::ocr_requested(line), ocr);
    }
    // The reverse case: an ordinary request with OCR on must not pass for a title request.
    QVERIFY(!parse_protocol::title_requested(parse_protocol::request(path, true)));
}

void TestParseProtocol::candidates_travel_whole()
{
    TitleCandidates sent;
    // The three entries cover different risks: a styled heading, an empty line of size 0 that must
    // not be dropped, and a text with a line feed and quotes whose size of 10.5 would expose
    // rounding to a whole number.
    sent.lines = {TextLine {QStringLiteral("季度报告"), 22, true},
                  TextLine {QString(), 0, false},
                  TextLine {QStringLiteral("a\n\"b\""), 10.5, false}};
    sent.property_title = QStringLiteral("房屋租赁合同");
    sent.recognised_by_ocr = true;
    const QByteArray line = parse_protocol::candidates_reply(sent);
    QCOMPARE(line.count('\n'), 1);
    const parse_protocol::Reply reply = parse_protocol::parse_reply(line);
    QCOMPARE(int(reply.kind), int(parse_protocol::Reply::Kind::Candidates));
    // The sizes are compared first because QCOMPARE returns on a mismatch, which keeps the loop
    // below from indexing past the end of a shorter list.
    QCOMPARE(reply.candidates.lines.size(), sent.lines.size());
    for (int i = 0; i < sent.lines.size(); ++i) {
        QCOMPARE(reply.candidates.lines.at(i).text, sent.lines.at(i).text);
        QCOMPARE(reply.candidates.lines.at(i).font_size, sent.lines.at(i).font_size);
        QCOMPARE(reply.candidates.lines.at(i).title_style, sent.lines.at(i).title_style);
    }
    QCOMPARE(reply.candidates.property_title, sent.property_title);
    QVERIFY(reply.candidates.recognised_by_ocr);

    // A document without candidates still gives a Candidates reply with an empty list, not NoLine
    // or Invalid.
    const parse_protocol::Reply none = parse_protocol::parse_reply(parse_protocol::candidates_reply({}));
    QCOMPARE(int(none.kind), int(parse_protocol::Reply::Kind::Candidates));
    QVERIFY(none.candidates.lines.isEmpty());
    QVERIFY(!none.candidates.recognised_by_ocr);
}

void TestParseProtocol::why_travels_with_no_line_data()
{
    using Kind = parse_protocol::Reply::Kind;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("why");

    QTest::newRow("no line, why") << parse_protocol::line_reply(std::nullopt, false, QStringLiteral("第一行是空行"))
                                  << int(Kind::NoLine) << QStringLiteral("第一行是空行");
    // An older parser's reply, without the field.
    QTest::newRow("no line from an older parser") << QByteArray("{\"line\":null}\n") << int(Kind::NoLine) << QString();
    QTest::newRow("a why of another type is none")
        << QByteArray("{\"line\":null,\"why\":3}\n") << int(Kind::NoLine) << QString();
    QTest::newRow("a line carries no why")
        << parse_protocol::line_reply(QStringLiteral("标题"), false, QStringLiteral("文件为空")) << int(Kind::Line)
        << QString();
    QTest::newRow("candidates without text, why")
        << parse_protocol::candidates_reply({}, QStringLiteral("文件已损坏（x）")) << int(Kind::Candidates)
        << QStringLiteral("文件已损坏（x）");
    QTest::newRow("candidates from an older parser")
        << QByteArray("{\"candidates\":{\"lines\":[],\"property\":\"\",\"ocr\":false}}\n") << int(Kind::Candidates)
        << QString();
}

void TestParseProtocol::why_travels_with_no_line()
{
    QFETCH(QByteArray, line);
    QFETCH(int, kind);
    QFETCH(QString, why);
    QCOMPARE(line.count('\n'), 1);
    const parse_protocol::Reply reply = parse_protocol::parse_reply(line);
    QCOMPARE(int(reply.kind), kind);
    QCOMPARE(reply.why, why);
}

void TestParseProtocol::broken_candidates_are_invalid_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("not an object") << QByteArray("{\"candidates\":[]}");
    // The property is a valid string here, so the absent list of lines is the reason for the
    // rejection.
    QTest::newRow("lines missing") << QByteArray("{\"candidates\":{\"property\":\"\"}}");
    QTest::newRow("text of another type") << QByteArray("{\"candidates\":{\"lines\":[{\"text\":1}]}}");
    QTest::newRow("line not an object") << QByteArray("{\"candidates\":{\"lines\":[\"x\"]}}");
    QTest::newRow("negative size") << QByteArray("{\"candidates\":{\"lines\":[{\"text\":\"x\",\"size\":-1}]}}");
    QTest::newRow("property of another type") << QByteArray("{\"candidates\":{\"lines\":[],\"property\":3}}");
    QByteArray many = "{\"candidates\":{\"lines\":[";
    // The loop runs up to and including MAX_TITLE_LINES, which makes one entry more than the
    // limit; a limit of 3 would give 4. Leaving out the comma before the first entry keeps the
    // JSON well formed, so the row does not fail for its syntax.
    for (int i = 0; i <= FileReader::MAX_TITLE_LINES; ++i)
        many += QByteArray(i == 0 ? "" : ",") + "{\"text\":\"x\"}";
    QTest::newRow("more lines than a reader gives") << many + "]}}";
}

void TestParseProtocol::broken_candidates_are_invalid()
{
    QFETCH(QByteArray, line);
    QCOMPARE(int(parse_protocol::parse_reply(line).kind), int(parse_protocol::Reply::Kind::Invalid));
}

// No widgets are used, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestParseProtocol)
#include "test_parse_protocol.moc"
