// The PDF reader's two attempts, with scripted extractors in place of Poppler and MuPDF.

#include "base/diagnostics.h"
#include "reader/pdf/encoding_detector.h"
#include "reader/pdf/pdf_reader_services.h"
#include "tests/support/stdout_capture.h"

#include <QtTest>

#include <stdexcept>

using pdf::PdfError;

namespace {

// What a scripted extractor does at each step. A step with an error fails there.
struct Script
{
    // When set, open() returns this error and creates no document, so the expected output holds no
    // closed line for that extractor.
    std::optional<PdfError> open_error;
    int pages = 1;
    std::optional<PdfError> text_error;
    // Unset means a page that reports no text at all; an empty QString is a separate case. Script
    // {} therefore describes a document that opens, has one page and gives nothing.
    std::optional<QString> text;
    // Wins over text_error and text, because page_text() tests it first.
    bool text_throws = false;
};

Script text(const QString& page_text)
{
    Script script;
    script.text = page_text;
    return script;
}

Script failing_open(PdfError::Kind kind, const QString& message)
{
    Script script;
    script.open_error = PdfError {kind, message};
    return script;
}

Script failing_text(PdfError::Kind kind, const QString& message)
{
    Script script;
    script.text_error = PdfError {kind, message};
    return script;
}

// The text is a trap: a reader that ignored the zero page count would return "never read" as the
// title, and the row's expected result would not match.
Script no_pages()
{
    Script script;
    script.pages = 0;
    script.text = QStringLiteral("never read");
    return script;
}

Script throwing_text()
{
    Script script;
    script.text_throws = true;
    return script;
}

// Marks the moment a scripted document is closed among the diagnostic lines, so a test sees
// whether the document was closed before a line was written.
QString closed(const QString& label)
{
    return QStringLiteral("[%1 closed]").arg(label);
}

// Plays one Script and records what the reader asked of it. Its documents refer back to it for the
// script and the page log, so it must outlive each document it opens.
class ScriptedExtractor : public pdf::PdfTextExtractor
{
public:
    ScriptedExtractor(QString label, Script script)
        : m_label(std::move(label))
        , m_script(std::move(script))
    {
    }

    pdf::PdfResult<std::unique_ptr<pdf::PdfDocument>> open(const QString& file_path) override
    {
        // Recorded before the error is looked at, so a refused open still counts as an attempt.
        // The check of fallback_runs relies on that.
        opened_paths << file_path;
        if (m_script.open_error)
            return *m_script.open_error;
        return std::unique_ptr<pdf::PdfDocument>(new Document(*this));
    }

    QStringList opened_paths;
    QList<int> pages_read;

private:
    class Document : public pdf::PdfDocument
    {
    public:
        explicit Document(ScriptedExtractor& owner)
            : m_owner(owner)
        {
        }
        // Runs during stack unwinding too, so a document whose page_text() throws still leaves its
        // closed line, ahead of the reader's failure message.
        ~Document() override { write_diagnostic_line(closed(m_owner.m_label)); }

        pdf::PdfResult<int> page_count() override { return m_owner.m_script.pages; }

        pdf::PdfResult<std::optional<QString>> page_text(int page_index) override
        {
            // Noted before any failure, so the log holds pages asked for, not just pages that gave
            // text.
            m_owner.pages_read << page_index;
            // A standard exception instead of a returned PdfError: the reader has to catch it and
            // report what() as it reports an ordinary failure.
            if (m_owner.m_script.text_throws)
                throw std::runtime_error("out of luck");
            if (m_owner.m_script.text_error)
                return *m_owner.m_script.text_error;
            return m_owner.m_script.text;
        }

    private:
        ScriptedExtractor& m_owner;
    };

    QString m_label;
    Script m_script;
};

// Answers with a default-constructed guess whatever the bytes, so the results in these tests do
// not depend on real detection.
class NoDetection : public pdf::EncodingDetector
{
public:
    pdf::EncodingGuess detect(const QByteArray&) override { return {}; }
};

const QString HINT = QStringLiteral("提示: 建议安装Poppler以获得更好的PDF中文支持");
const QString INSTALL = QStringLiteral("安装命令: sudo apt-get install libpoppler-cpp0v5 poppler-data");
// These labels only feed the closed lines. The failure messages expected below spell the names out
// themselves, since the reader writes them without knowing the scripted labels.
const QString PRIMARY = QStringLiteral("Poppler");
const QString FALLBACK = QStringLiteral("MuPDF");
// For the primary the two kinds differ in what is printed: Unavailable brings the two hint lines
// and drops the error's message, Failed prints the message and no hint.
constexpr auto UNAVAILABLE = PdfError::Kind::Unavailable;
constexpr auto FAILED = PdfError::Kind::Failed;

} // namespace

// QTest keeps column values as QVariant, so both types must be known to the meta-type system
// before addColumn and QFETCH use them. The macro has to stand at global scope, hence outside the
// namespace above.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestPdfFirstLine : public QObject
{
    Q_OBJECT

private slots:
    void read_first_line_data();
    void read_first_line();
    void hints_on_every_call();
};

// Qt Test pairs this with read_first_line() by the _data suffix and runs that test once for each
// row. The lines column is the complete output in order, so a row also fixes when each document is
// closed.
void TestPdfFirstLine::read_first_line_data()
{
    QTest::addColumn<Script>("primary");
    QTest::addColumn<Script>("fallback");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("fallback_runs");

    // The second line shows that just the first one is returned. In rows where the primary
    // succeeds, this title in the result would reveal a wrong switch to the fallback.
    const Script fallback_title = text(QStringLiteral("Fallback title\nmore"));
    const std::optional<QString> from_fallback = QStringLiteral("Fallback title");

    // Split at line feeds, the text gives an empty line, a space with U+3000, then the title. The
    // first two strip to nothing; the third loses its no-break and ideographic spaces at the ends
    // but keeps the space before 2024.
    QTest::newRow("primary line, stripped")
        << text(QStringLiteral("\n \u3000\n\u00A0 季度报告 2024\u3000 \n正文")) << fallback_title
        << std::optional<QString>(QStringLiteral("季度报告 2024")) << QStringList {closed(PRIMARY)} << false;
    QTest::newRow("primary skips an invalid line")
        << text(QStringLiteral("。。。。\n第二行")) << fallback_title
        << std::optional<QString>(QStringLiteral("第二行")) << QStringList {closed(PRIMARY)} << false;
    QTest::newRow("primary splits at line feeds only")
        << text(QStringLiteral("Title\u2028line\u2029two\rend")) << fallback_title
        << std::optional<QString>(QStringLiteral("Title\u2028line\u2029two\rend")) << QStringList {closed(PRIMARY)}
        << false;

    // No document was opened, so there is no closed line for the primary.
    QTest::newRow("primary unavailable at open")
        << failing_open(UNAVAILABLE, QStringLiteral("no module")) << fallback_title << from_fallback
        << QStringList {HINT, INSTALL, closed(FALLBACK)} << true;
    // Here the document did open, so it must be closed before the hints are written.
    QTest::newRow("primary part unavailable at page text")
        << failing_text(UNAVAILABLE, QStringLiteral("no data")) << fallback_title << from_fallback
        << QStringList {closed(PRIMARY), HINT, INSTALL, closed(FALLBACK)} << true;
    QTest::newRow("primary fails at open")
        << failing_open(FAILED, QStringLiteral("not a PDF")) << fallback_title << from_fallback
        << QStringList {QStringLiteral("Poppler读取失败: not a PDF"), closed(FALLBACK)} << true;
    QTest::newRow("primary fails at page text, document closed first")
        << failing_text(FAILED, QStringLiteral("bad page")) << fallback_title << from_fallback
        << QStringList {closed(PRIMARY), QStringLiteral("Poppler读取失败: bad page"), closed(FALLBACK)} << true;
    QTest::newRow("primary throws") << throwing_text() << fallback_title << from_fallback
                                    << QStringList {closed(PRIMARY),
                                                    QStringLiteral("Poppler读取失败: out of luck"),
                                                    closed(FALLBACK)}
                                    << true;
    // A document without pages is not an error: the fallback takes over and nothing is reported.
    QTest::newRow("primary without pages")
        << no_pages() << fallback_title << from_fallback << QStringList {closed(PRIMARY), closed(FALLBACK)} << true;
    QTest::newRow("primary page without text")
        << Script {} << fallback_title << from_fallback << QStringList {closed(PRIMARY), closed(FALLBACK)} << true;
    // Unlike the row above, the optional holds a value, a null QString. Both must lead to the
    // fallback.
    QTest::newRow("primary page with empty text") << text(QString()) << fallback_title << from_fallback
                                                  << QStringList {closed(PRIMARY), closed(FALLBACK)} << true;
    // The first line strips to nothing and the second is refused as a title, which leaves the
    // primary no candidate.
    QTest::newRow("primary without a valid line")
        << text(QStringLiteral("\u3000\u3000\u3000\n。。。。")) << fallback_title << from_fallback
        << QStringList {closed(PRIMARY), closed(FALLBACK)} << true;

    QTest::newRow("fallback fails") << Script {} << failing_text(FAILED, QStringLiteral("bad xref"))
                                    << std::optional<QString>()
                                    << QStringList {closed(PRIMARY),
                                                    closed(FALLBACK),
                                                    QStringLiteral("MuPDF读取失败: bad xref")}
                                    << true;
    // An unavailable fallback is reported as a read failure, not with install hints; the two hint
    // lines here come from the primary.
    QTest::newRow("fallback unavailable")
        << failing_open(UNAVAILABLE, QStringLiteral("no module"))
        << failing_open(UNAVAILABLE, QStringLiteral("no MuPDF")) << std::optional<QString>()
#ifdef CORVANEL_HAS_MUPDF
        << QStringList {HINT, INSTALL, QStringLiteral("MuPDF读取失败: no MuPDF")} << true;
#else
        // A build without MuPDF says nothing of the module it never had.
        << QStringList {HINT, INSTALL} << true;
#endif
    // The exception must not leave read_first_line(): the caller gets an empty result and the
    // message is printed.
    QTest::newRow("fallback throws") << Script {} << throwing_text() << std::optional<QString>()
                                     << QStringList {closed(PRIMARY),
                                                     closed(FALLBACK),
                                                     QStringLiteral("MuPDF读取失败: out of luck")}
                                     << true;
    QTest::newRow("fallback without pages") << Script {} << no_pages() << std::optional<QString>()
                                            << QStringList {closed(PRIMARY), closed(FALLBACK)} << true;

    // The repair judges the whole page text, line feeds included.
    QTest::newRow("three one-letter lines")
        << failing_open(UNAVAILABLE, QStringLiteral("no module")) << text(QStringLiteral("a\nb\nc\n"))
        << std::optional<QString>() << QStringList {HINT, INSTALL, closed(FALLBACK)} << true;
    // Five characters, three of them letters, against six in the row before: that one line feed
    // decides between "a" and no result.
    QTest::newRow("three one-letter lines without the last line feed")
        << failing_open(UNAVAILABLE, QStringLiteral("no module")) << text(QStringLiteral("a\nb\nc"))
        << std::optional<QString>(QStringLiteral("a")) << QStringList {HINT, INSTALL, closed(FALLBACK)} << true;
    // U+3000 is E3 80 80 in UTF-8. Read as GBK, E3 80 is U+9286 and the remaining 80 leaves
    // nothing in the expected text, so three spaces become three such characters.
    QTest::newRow("fallback text repaired")
        << failing_open(UNAVAILABLE, QStringLiteral("no module")) << text(QStringLiteral("\u3000\u3000\u3000"))
        << std::optional<QString>(QStringLiteral("\u9286\u9286\u9286"))
        << QStringList {HINT, INSTALL, closed(FALLBACK), QStringLiteral("成功使用编码转换: utf-8 -> gbk")} << true;
    // The same text as in the row before, but from the primary: it yields no line and no
    // conversion message, and the fallback is tried instead.
    QTest::newRow("primary lines are never repaired")
        << text(QStringLiteral("\u3000\u3000\u3000")) << Script {} << std::optional<QString>()
        << QStringList {closed(PRIMARY), closed(FALLBACK)} << true;
    // The carriage return before the line feed is stripped as trailing space; the one in the
    // middle stays.
    QTest::newRow("fallback keeps carriage returns inside a line")
        << failing_open(UNAVAILABLE, QStringLiteral("no module")) << text(QStringLiteral("Title line\rSecond line\r\n"))
        << std::optional<QString>(QStringLiteral("Title line\rSecond line"))
        << QStringList {HINT, INSTALL, closed(FALLBACK)} << true;
}

void TestPdfFirstLine::read_first_line()
{
    QFETCH(Script, primary);
    QFETCH(Script, fallback);
    QFETCH(std::optional<QString>, expected);
    QFETCH(QStringList, lines);
    QFETCH(bool, fallback_runs);

    ScriptedExtractor primary_extractor(PRIMARY, primary);
    ScriptedExtractor fallback_extractor(FALLBACK, fallback);
    NoDetection detector;
    // Spaces, Chinese characters and an upper-case extension: the path must reach the extractors
    // unchanged, as the opened_paths checks below confirm.
    const QString path = QStringLiteral("dir/ 报告 .PDF");

    // Must exist before the call, since the closed lines and the reader's messages are written
    // during it.
    StdoutCapture capture;
    const std::optional<QString> result
        = pdf::read_first_line(path, pdf::PdfReaderServices {primary_extractor, fallback_extractor, detector});
    QCOMPARE(capture.lines(), lines);
    QCOMPARE(result, expected);

    // The primary is tried exactly once in each row, even when it is unavailable.
    QCOMPARE(primary_extractor.opened_paths, QStringList {path});
    QCOMPARE(fallback_extractor.opened_paths, fallback_runs ? QStringList {path} : QStringList());
    // Only the first page is ever read, once per extractor.
    QVERIFY(primary_extractor.pages_read.isEmpty() || primary_extractor.pages_read == QList<int> {0});
    QVERIFY(fallback_extractor.pages_read.isEmpty() || fallback_extractor.pages_read == QList<int> {0});
}

// Both calls share the same services, so hints remembered after the first call, in the reader or
// in the services, would be missing from the second half of the output.
void TestPdfFirstLine::hints_on_every_call()
{
    ScriptedExtractor primary(PRIMARY, failing_open(UNAVAILABLE, QStringLiteral("no module")));
    ScriptedExtractor fallback(FALLBACK, text(QStringLiteral("Title")));
    NoDetection detector;
    const pdf::PdfReaderServices services {primary, fallback, detector};

    StdoutCapture capture;
    QCOMPARE(pdf::read_first_line(QStringLiteral("a.pdf"), services), std::optional<QString>(QStringLiteral("Title")));
    QCOMPARE(pdf::read_first_line(QStringLiteral("b.pdf"), services), std::optional<QString>(QStringLiteral("Title")));
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    QCOMPARE(capture.lines(), (QStringList {HINT, INSTALL, closed(FALLBACK), HINT, INSTALL, closed(FALLBACK)}));
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPdfFirstLine)
#include "test_pdf_first_line.moc"
