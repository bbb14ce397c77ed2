// The built-in Word 97-2003 reader, on real and broken documents, once with every compound-file
// backend of the build.
#include "reader/file_reader.h"
#include "reader/word/compound_storage.h"
#include "reader/word/doc_binary_reader.h"
#include "reader/word/doc_first_line.h"
#include "tests/support/stdout_capture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {

// TEST_DATA_DIR has to be a string literal supplied by the build, because it is joined to the rest
// of the path by literal concatenation.
QString fixture(const QString& name)
{
    return QStringLiteral(TEST_DATA_DIR "/doc/") + name;
}

// Gives null both for an unknown name and for a backend listed without an opener. FETCH_OPENER
// turns that null into a test failure before any document is read.
word::CompoundOpener opener_of(const QString& backend)
{
    for (const word::CompoundBackend& candidate : word::compound_backends()) {
        if (backend == QLatin1String(candidate.name))
            return candidate.open;
    }
    return nullptr;
}

// Adds each row once per backend of this build: "libgsf: name", "compound_file: name", with the
// backend's name as the first column.
template<typename AddRows> void for_each_backend(AddRows add_rows)
{
    for (const word::CompoundBackend& backend : word::compound_backends()) {
        if (!backend.open)
            continue; // not built here (libgsf on Windows)
        const QString name = QLatin1String(backend.name);
        // The backend's name is already streamed when the row is handed back, so callers go on
        // with the second column. The lambda refers to variables of this loop and must not be kept
        // after add_rows returns.
        add_rows(name,
                 [&](const char* row) -> QTestData& { return QTest::addRow("%s: %s", backend.name, row) << name; });
    }
}

// The reader as the application drives it where Word is absent.
std::optional<QString> read_first_line(word::CompoundOpener open, const QString& path)
{
    return word::read_doc_first_line_built_in(path, open);
}

} // namespace

class TestDocBinaryReader : public QObject
{
    Q_OBJECT

private slots:
    void dispatch_through_file_reader();
    void first_line_data();
    void first_line();
    void paragraph_text_data();
    void paragraph_text();
    void paragraph_cut_at_limit_data();
    void paragraph_cut_at_limit();
    void broken_documents_data();
    void broken_documents();
};

// Elsewhere than on Windows the platform's layer is the built-in reader; on Windows it is Word
// where installed, which the Windows automation test covers.
void TestDocBinaryReader::dispatch_through_file_reader()
{
#ifdef Q_OS_WIN
    QSKIP("on Windows .doc documents go to Word where it is installed");
#else
    StdoutCapture capture;
    const std::optional<QString> line = FileReader::read_first_line(fixture(QStringLiteral("chinese_title.doc")));
    // Compared before the line itself, so that when reading fails the report shows the printed
    // reason and not just a missing line.
    QCOMPARE(capture.lines(), QStringList());
    QCOMPARE(line.value_or(QStringLiteral("<nothing>")), QStringLiteral("季度工作总结：华东区"));
#endif
}

void TestDocBinaryReader::first_line_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected"); // empty: no line

    // The euro sign, the en dash and the accented letters show up a wrong decoding. In
    // windows-1252 the euro sign is byte 0x80, which read as Latin-1 would become a control
    // character. The same text is expected from UTF-16, 8-bit and fast-saved storage, so the way
    // it is stored must not show in the result.
    const QString latin = QStringLiteral("Budget \u20AC 2027 \u2013 R\u00E9sum\u00E9 draft");
    for_each_backend([&](const QString&, auto row) {
        row("chinese, spaces around") << "chinese_title.doc" << QStringLiteral("季度工作总结：华东区");
        row("first paragraph in a table cell") << "table_first.doc" << QStringLiteral("预算科目");
        row("page and hyperlink fields") << "field_title.doc" << QStringLiteral("会议纪要（第1页）见三月计划");
        // The document is readable but its first paragraph holds no words. That gives no line and,
        // as the test checks, no diagnostic either.
        row("blank first paragraph") << "blank_first.doc" << QString();
        row("line break stays") << "line_break.doc" << QStringLiteral("年度\u000B计划");
        row("utf-16 piece") << "latin_title.doc" << latin;
        row("8-bit pieces, windows-1252") << "compressed_pieces.doc" << latin;
        row("fast-saved: property runs, three pieces") << "fast_saved.doc" << latin;
    });
}

// A macro because it declares backend and the opener as locals of the test, and because QVERIFY
// returns from the function it stands in. Inside a helper function a failed check would leave the
// test running with a null opener.
#define FETCH_OPENER(open)                                                                                             \
    QFETCH(QString, backend);                                                                                          \
    const word::CompoundOpener open = opener_of(backend);                                                              \
    QVERIFY(open);

void TestDocBinaryReader::first_line()
{
    FETCH_OPENER(open);
    QFETCH(QString, file);
    QFETCH(QString, expected);

    StdoutCapture capture;
    const std::optional<QString> line = read_first_line(open, fixture(file));
    QCOMPARE(capture.lines(), QStringList());
    // An empty expectation stands for no value at all, so a reader that returned an empty string
    // would fail here.
    if (expected.isEmpty())
        QCOMPARE(line, std::nullopt);
    else
        QCOMPARE(line.value_or(QStringLiteral("<nothing>")), expected);
}

void TestDocBinaryReader::paragraph_text_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    for_each_backend([&](const QString&, auto row) {
        // This level returns the paragraph as stored: the blanks around the title and the closing
        // mark are still there. The first_line test expects the same document without them, so
        // that cleaning belongs to the layer above.
        row("paragraph mark kept") << "chinese_title.doc" << QStringLiteral("  季度工作总结：华东区  \r");
        // In a table the paragraph ends with the cell mark, U+0007, instead of a carriage return.
        // A search for the carriage return alone would run on into the next cells.
        row("cell mark ends the paragraph") << "table_first.doc" << QStringLiteral("预算科目\u0007");
        row("field codes left out") << "field_title.doc" << QStringLiteral("会议纪要（第1页）见三月计划\r");
        row("only the mark") << "blank_first.doc" << QStringLiteral("\r");
    });
}

void TestDocBinaryReader::paragraph_text()
{
    FETCH_OPENER(open);
    QFETCH(QString, file);
    QFETCH(QString, expected);

    const word::DocFirstParagraph paragraph
        = word::read_doc_first_paragraph(fixture(file), word::MAX_DOC_PARAGRAPH_CHARS, open);
    // Checked ahead of the status, so that a failure prints the reader's own message.
    QCOMPARE(paragraph.error, QString());
    QCOMPARE(paragraph.status, word::DocFirstParagraph::Status::Paragraph);
    QCOMPARE(paragraph.text, expected);
}

// Counted in characters of the text, field codes included, across pieces of both kinds.
void TestDocBinaryReader::paragraph_cut_at_limit_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");

    for_each_backend([&](const QString&, auto row) {
        // Expected texts given as plain literals are stored in the QString column as UTF-8, which
        // keeps the euro sign and the Chinese characters below intact.
        row("one piece") << "latin_title.doc" << 6 << "Budget";
        // Six letters, a blank, the euro sign, a blank and two digits make 11, so the cut falls
        // inside the year.
        row("across three pieces") << "fast_saved.doc" << 11 << "Budget \u20AC 20";
        // Six characters come back from a limit of 10: the other four were used up by the start of
        // the field code, which is counted but left out of the text. The cut also leaves the field
        // unclosed, and the text before it must still be returned.
        row("inside a field instruction") << "field_title.doc" << 10 << "会议纪要（第";
    });
}

void TestDocBinaryReader::paragraph_cut_at_limit()
{
    FETCH_OPENER(open);
    QFETCH(QString, file);
    QFETCH(int, limit);
    QFETCH(QString, expected);

    const word::DocFirstParagraph paragraph = word::read_doc_first_paragraph(fixture(file), limit, open);
    // Reaching the limit is no error: the shortened text is still reported as a paragraph.
    QCOMPARE(paragraph.status, word::DocFirstParagraph::Status::Paragraph);
    QCOMPARE(paragraph.text, expected);
}

void TestDocBinaryReader::broken_documents_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason"); // a regular expression

#ifdef Q_OS_WIN
    const char* missing = "cannot find the file|File not found"; // Windows' words, Wine's words
    const char* directory = "Access (is )?denied";
#else
    const char* missing = "No such file";
    const char* directory = "is a directory";
#endif
    // For libgsf some rows expect a shorter or more general reason. The built-in backend has to
    // name the damage itself, down to the sector where the chain or the directory goes wrong.
    for_each_backend([&](const QString& backend, auto row) {
        // libgsf gives no reason for a stream it cannot read, and reads a directory only up to a loop.
        const bool gsf = backend == QLatin1String("libgsf");
        row("encrypted") << "encrypted.doc"
                         << "the document is encrypted";
        row("word 95") << "word95.doc"
                       << "older than Word 97";
        // The document names 0Table as its table stream, so the message must name that one. The
        // piece table row below does the same for 1Table.
        row("table stream missing") << "no_table_stream.doc"
                                    << "no 0Table stream";
        row("piece beyond the stream") << "piece_outside_stream.doc"
                                       << "WordDocument stream is truncated";
        row("piece table beyond its stream") << "piece_table_truncated.doc"
                                             << "1Table stream is truncated";
        row("cyclic mini-sector chain") << "cyclic_minifat_chain.doc"
                                        << (gsf ? "no WordDocument stream"
                                                : "damaged: the WordDocument stream loops back on itself at sector 33");
        row("cyclic directory chain") << "cyclic_directory_chain.doc"
                                      << (gsf ? "no WordDocument stream"
                                              : "not a Word 97-2003 document: the directory loops back on itself");
        row("truncated file") << "truncated.doc"
                              << (gsf ? "not a Word 97-2003 document"
                                      : "not a Word 97-2003 document: the directory runs to sector 15, beyond the end "
                                        "of the file");
        row("garbage") << "garbage.doc"
                       << "not a Word 97-2003 document";
        row("plain text") << "not_compound.doc"
                          << "not a Word 97-2003 document";
        row("missing file") << "no_such_file.doc" << missing;
        // Here src is a folder beside the fixtures, passed where a file is expected.
        row("directory") << "src" << directory;
    });
}

void TestDocBinaryReader::broken_documents()
{
    FETCH_OPENER(open);
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QString path = fixture(file);

    StdoutCapture capture;
    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> line = read_first_line(open, path);
    const QStringList lines = capture.lines();
    QCOMPARE(line, std::nullopt);
    // Catches a reader that goes round a cyclic chain many times before it gives up.
    QVERIFY2(timer.elapsed() < 2000, "a broken document must fail at once");
    // One failure prints one line. A second would mean that two layers both reported the same
    // error.
    QCOMPARE(lines.size(), 1);
    const QString lead = QStringLiteral("读取DOC文件失败: '%1': ").arg(path);
    // The start must match exactly, path included, while the reason is a pattern searched for
    // anywhere in the line. A short pattern therefore also accepts a message that goes on with
    // more detail.
    QVERIFY2(lines.first().startsWith(lead) && lines.first().contains(QRegularExpression(reason)),
             qPrintable(lines.first()));
}

QTEST_GUILESS_MAIN(TestDocBinaryReader)
#include "test_doc_binary_reader.moc"
