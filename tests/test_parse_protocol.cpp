#include "parser/parse_protocol.h"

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
};

void TestParseProtocol::paths_travel_as_one_line_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("chinese") << QStringLiteral("/文档/季度报告.pdf");
    QTest::newRow("newline in the name") << QStringLiteral("/a\nb.pdf");
    QTest::newRow("quotes and backslashes") << QStringLiteral("C:\\x\\\"y\".pdf");
    QTest::newRow("astral") << QString::fromUtf8("/\xF0\x9F\x93\x84.docx");
    QTest::newRow("control characters") << QStringLiteral("/\t\x1b.doc");
}

void TestParseProtocol::paths_travel_as_one_line()
{
    QFETCH(QString, path);
    const QByteArray line = parse_protocol::request(path);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    QCOMPARE(parse_protocol::path_of_request(line), std::optional<QString>(path));
    QVERIFY(!parse_protocol::ocr_requested(line));
    QVERIFY(parse_protocol::ocr_requested(parse_protocol::request(path, true)));
}

void TestParseProtocol::replies_data()
{
    using Kind = parse_protocol::Reply::Kind;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("by_ocr");

    QTest::newRow("line") << parse_protocol::line_reply(QStringLiteral("季度报告")) << int(Kind::Line)
                          << QStringLiteral("季度报告") << false;
    QTest::newRow("recognised line") << parse_protocol::line_reply(QStringLiteral("房屋租赁合同"), true)
                                     << int(Kind::Line) << QStringLiteral("房屋租赁合同") << true;
    QTest::newRow("no line") << parse_protocol::line_reply(std::nullopt) << int(Kind::NoLine) << QString() << false;
    QTest::newRow("diagnostic") << parse_protocol::diagnostic_reply(QStringLiteral("Poppler读取失败: x"))
                                << int(Kind::Diagnostic) << QStringLiteral("Poppler读取失败: x") << false;
    QTest::newRow("memory") << parse_protocol::memory_limit_reply() << int(Kind::MemoryLimit) << QString() << false;
    QTest::newRow("empty line is no first line")
        << QByteArray("{\"line\":\"\"}\n") << int(Kind::Invalid) << QString() << false;
    QTest::newRow("line of another type") << QByteArray("{\"line\":42}\n") << int(Kind::Invalid) << QString() << false;
    QTest::newRow("unknown limit") << QByteArray("{\"limit\":\"disk\"}\n") << int(Kind::Invalid) << QString() << false;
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

QTEST_GUILESS_MAIN(TestParseProtocol)
#include "test_parse_protocol.moc"
