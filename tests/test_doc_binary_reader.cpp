// The built-in Word 97-2003 reader behind the automation layer, on real and broken documents.
#include "reader/file_reader.h"
#include "reader/word/doc_binary_reader.h"
#include "tests/support/stdout_capture.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(TEST_DATA_DIR "/doc/") + name;
}

} // namespace

class TestDocBinaryReader : public QObject
{
    Q_OBJECT

private slots:
    void first_line_data();
    void first_line();
    void paragraph_text_data();
    void paragraph_text();
    void paragraph_cut_at_limit_data();
    void paragraph_cut_at_limit();
    void broken_documents_data();
    void broken_documents();
};

void TestDocBinaryReader::first_line_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected"); // empty: no line

    const QString latin = QStringLiteral("Budget \u20AC 2027 \u2013 R\u00E9sum\u00E9 draft");
    QTest::newRow("chinese, spaces around") << "chinese_title.doc" << QStringLiteral("季度工作总结：华东区");
    QTest::newRow("first paragraph in a table cell") << "table_first.doc" << QStringLiteral("预算科目");
    QTest::newRow("page and hyperlink fields") << "field_title.doc" << QStringLiteral("会议纪要（第1页）见三月计划");
    QTest::newRow("blank first paragraph") << "blank_first.doc" << QString();
    QTest::newRow("line break stays") << "line_break.doc" << QStringLiteral("年度\u000B计划");
    QTest::newRow("utf-16 piece") << "latin_title.doc" << latin;
    QTest::newRow("8-bit pieces, windows-1252") << "compressed_pieces.doc" << latin;
    QTest::newRow("fast-saved: property runs, three pieces") << "fast_saved.doc" << latin;
}

void TestDocBinaryReader::first_line()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);

    StdoutCapture capture;
    const std::optional<QString> line = FileReader::read_first_line(fixture(file));
    QCOMPARE(capture.lines(), QStringList());
    if (expected.isEmpty())
        QCOMPARE(line, std::nullopt);
    else
        QCOMPARE(line.value_or(QStringLiteral("<nothing>")), expected);
}

void TestDocBinaryReader::paragraph_text_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    QTest::newRow("paragraph mark kept") << "chinese_title.doc" << QStringLiteral("  季度工作总结：华东区  \r");
    QTest::newRow("cell mark ends the paragraph") << "table_first.doc" << QStringLiteral("预算科目\u0007");
    QTest::newRow("field codes left out") << "field_title.doc" << QStringLiteral("会议纪要（第1页）见三月计划\r");
    QTest::newRow("only the mark") << "blank_first.doc" << QStringLiteral("\r");
}

void TestDocBinaryReader::paragraph_text()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);

    const word::DocFirstParagraph paragraph = word::read_doc_first_paragraph(fixture(file));
    QCOMPARE(paragraph.error, QString());
    QCOMPARE(paragraph.status, word::DocFirstParagraph::Status::Paragraph);
    QCOMPARE(paragraph.text, expected);
}

// Counted in characters of the text, field codes included, across pieces of both kinds.
void TestDocBinaryReader::paragraph_cut_at_limit_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one piece") << "latin_title.doc" << 6 << "Budget";
    QTest::newRow("across three pieces") << "fast_saved.doc" << 11 << "Budget \u20AC 20";
    QTest::newRow("inside a field instruction") << "field_title.doc" << 10 << "会议纪要（第";
}

void TestDocBinaryReader::paragraph_cut_at_limit()
{
    QFETCH(QString, file);
    QFETCH(int, limit);
    QFETCH(QString, expected);

    const word::DocFirstParagraph paragraph = word::read_doc_first_paragraph(fixture(file), limit);
    QCOMPARE(paragraph.status, word::DocFirstParagraph::Status::Paragraph);
    QCOMPARE(paragraph.text, expected);
}

void TestDocBinaryReader::broken_documents_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");

    QTest::newRow("encrypted") << "encrypted.doc"
                               << "the document is encrypted";
    QTest::newRow("word 95") << "word95.doc"
                             << "older than Word 97";
    QTest::newRow("table stream missing") << "no_table_stream.doc"
                                          << "no 0Table stream";
    QTest::newRow("piece beyond the stream") << "piece_outside_stream.doc"
                                             << "WordDocument stream is truncated";
    QTest::newRow("piece table beyond its stream") << "piece_table_truncated.doc"
                                                   << "1Table stream is truncated";
    QTest::newRow("cyclic mini-sector chain") << "cyclic_minifat_chain.doc"
                                              << "no WordDocument stream";
    QTest::newRow("cyclic directory chain") << "cyclic_directory_chain.doc"
                                            << "no WordDocument stream";
    QTest::newRow("truncated file") << "truncated.doc"
                                    << "not a Word 97-2003 document";
    QTest::newRow("garbage") << "garbage.doc"
                             << "not a Word 97-2003 document";
    QTest::newRow("plain text") << "not_compound.doc"
                                << "not a Word 97-2003 document";
    QTest::newRow("missing file") << "no_such_file.doc"
                                  << "No such file";
    QTest::newRow("directory") << "src"
                               << "is a directory";
}

void TestDocBinaryReader::broken_documents()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QString path = fixture(file);

    StdoutCapture capture;
    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> line = FileReader::_read_doc_first_line(path);
    const QStringList lines = capture.lines();
    QCOMPARE(line, std::nullopt);
    QVERIFY2(timer.elapsed() < 2000, "a broken document must fail at once");
    QCOMPARE(lines.size(), 1);
    const QString lead = QStringLiteral("读取DOC文件失败: '%1': ").arg(path);
    QVERIFY2(lines.first().startsWith(lead) && lines.first().contains(reason), qPrintable(lines.first()));
}

QTEST_GUILESS_MAIN(TestDocBinaryReader)
#include "test_doc_binary_reader.moc"
