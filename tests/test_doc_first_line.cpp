// The .doc reader's calls, cleaning and clean-up, against a scripted automation layer, and when it
// hands a document to the other reader.
#include "reader/word/doc_first_line.h"
#include "reader/word/word_automation.h"
#include "tests/support/stdout_capture.h"

#include <QtTest>

namespace {

const QString DOC_PATH = QStringLiteral("报告.doc");

QString boolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Records every call in order and fails the one whose record starts with `fail_at`.
class ScriptedAutomation : public word::WordAutomation
{
public:
    // The application and the document made from this script hold a reference to it and write here
    // too, so the order across the three objects is kept in one list.
    QStringList calls;
    QString fail_at;
    // What the scripted document reports as its number of paragraphs. It has no influence on the
    // text, which is returned for whatever index is asked.
    int count = 1;
    QString text;

    // Records before it throws, so a failing call is still part of the expected list. The test for
    // an empty fail_at is needed because every string starts with the empty string: without it the
    // first call of a successful run would throw.
    void step(const QString& call)
    {
        calls << call;
        if (!fail_at.isEmpty() && call.startsWith(fail_at))
            throw word::AutomationError(QStringLiteral("scripted failure of ") + fail_at);
    }

    // Defined further down, where ScriptedApplication is a complete type.
    std::unique_ptr<word::WordApplication> create_object(const QString& prog_id) override;
};

// Refers to the script without owning it, so the script must outlive the document. Nothing is
// recorded on destruction: a reader that dropped the object without calling close would show up as
// a missing record.
class ScriptedDocument : public word::WordDocument
{
public:
    explicit ScriptedDocument(ScriptedAutomation& script)
        : m_script(script)
    {
    }
    int paragraphs_count() override
    {
        // Comes before the return, so a scripted failure replaces the count. The other calls
        // follow the same pattern.
        m_script.step(QStringLiteral("Paragraphs.Count"));
        return m_script.count;
    }
    QString paragraph_range_text(int index) override
    {
        m_script.step(QStringLiteral("Paragraphs(%1).Range.Text").arg(index));
        return m_script.text;
    }
    void close(bool save_changes) override
    {
        m_script.step(QStringLiteral("Close(SaveChanges=%1)").arg(boolean(save_changes)));
    }

private:
    ScriptedAutomation& m_script;
};

class ScriptedApplication : public word::WordApplication
{
public:
    explicit ScriptedApplication(ScriptedAutomation& script)
        : m_script(script)
    {
    }
    void set_visible(bool visible) override { m_script.step(QStringLiteral("Visible=%1").arg(boolean(visible))); }
    // Recorded as a number, so the expected list pins the exact value that is passed: 0.
    void set_display_alerts(int alerts) override { m_script.step(QStringLiteral("DisplayAlerts=%1").arg(alerts)); }
    std::unique_ptr<word::WordDocument> documents_open(const QString& file_name, bool read_only, bool visible) override
    {
        // The three texts go in with a single arg call, so a percent sign in the file name could
        // not be mistaken for a placeholder.
        m_script.step(QStringLiteral("Documents.Open(%1, ReadOnly=%2, Visible=%3)")
                          .arg(file_name, boolean(read_only), boolean(visible)));
        // Not reached when the step above throws. A failed open therefore leaves no document, and
        // the tests expect no Close for it.
        return std::make_unique<ScriptedDocument>(m_script);
    }
    void quit() override { m_script.step(QStringLiteral("Quit")); }

private:
    ScriptedAutomation& m_script;
};

std::unique_ptr<word::WordApplication> ScriptedAutomation::create_object(const QString& prog_id)
{
    step(QStringLiteral("create ") + prog_id);
    return std::make_unique<ScriptedApplication>(*this);
}

// The full run in order, which the tests cut by index: 0 create, 1 Visible, 2 DisplayAlerts, 3
// Open, 4 Count, 5 Text, 6 Close, 7 Quit. A call added or moved here shifts the numbers used in
// the data rows. DOC_PATH must stay defined above, since both are initialised in the order they
// are written.
const QStringList ALL_CALLS {
    QStringLiteral("create Word.Application"),
    QStringLiteral("Visible=false"),
    QStringLiteral("DisplayAlerts=0"),
    QStringLiteral("Documents.Open(") + DOC_PATH + QStringLiteral(", ReadOnly=true, Visible=false)"),
    QStringLiteral("Paragraphs.Count"),
    QStringLiteral("Paragraphs(1).Range.Text"),
    QStringLiteral("Close(SaveChanges=false)"),
    QStringLiteral("Quit"),
};

// The calls of a run whose calls from `first` to `last` (indices into ALL_CALLS) never happen.
QStringList calls_without(int first, int last)
{
    QStringList calls = ALL_CALLS;
    // The end of an erase range is exclusive, hence the extra one. With 4 and 6 the count, the
    // text and the close go, leaving create to open followed by Quit. Both indices must lie in the
    // list, first not after last.
    calls.erase(calls.begin() + first, calls.begin() + last + 1);
    return calls;
}

// The line a scripted Word gave, and the one diagnostic line its scripted failure prints.
void expect_outcome(const std::optional<QString>& line,
                    const QStringList& lines,
                    const QString& expected,
                    bool diagnostic,
                    const QString& fail_at)
{
    // A failed QCOMPARE returns from this helper and not from the test that called it, so callers
    // keep it as their last check.
    if (expected.isEmpty())
        QCOMPARE(line, std::nullopt);
    else
        QCOMPARE(line.value_or(QStringLiteral("<nothing>")), expected);
    // The message ends with fail_at, so the printed line has to come from the scripted failure and
    // not from some other error.
    if (diagnostic)
        QCOMPARE(lines, QStringList {QStringLiteral("读取DOC文件失败: scripted failure of ") + fail_at});
    else
        QCOMPARE(lines, QStringList());
}

} // namespace

class TestDocFirstLine : public QObject
{
    Q_OBJECT

private slots:
    void clean_up_data();
    void clean_up();
    void cleaning_data();
    void cleaning();
    void when_absent_data();
    void when_absent();
};

void TestDocFirstLine::clean_up_data()
{
    QTest::addColumn<QString>("fail_at");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("expected"); // empty: no line
    QTest::addColumn<bool>("diagnostic");

    // Three paragraphs are reported, yet the text is asked for once, with index 1.
    QTest::newRow("success") << "" << 3 << ALL_CALLS << "周报" << false;
    // No application came into being, so there is nothing to quit and the list ends with the
    // failed call.
    QTest::newRow("word absent") << "create" << 1 << QStringList(ALL_CALLS.mid(0, 1)) << "" << true;
    // The failing call is recorded, then Quit follows directly: Word is already running and must
    // be ended although no document was opened.
    QTest::newRow("Visible fails") << "Visible" << 1 << (QStringList(ALL_CALLS.mid(0, 2)) << ALL_CALLS.last()) << ""
                                   << true;
    QTest::newRow("DisplayAlerts fails") << "DisplayAlerts" << 1
                                         << (QStringList(ALL_CALLS.mid(0, 3)) << ALL_CALLS.last()) << "" << true;
    QTest::newRow("Open fails") << "Documents.Open" << 1 << calls_without(4, 6) << "" << true;
    // The document is open by now, so both Close and Quit must follow the failure, in that order.
    QTest::newRow("Count fails") << "Paragraphs.Count" << 1 << calls_without(5, 5) << "" << true;
    QTest::newRow("Text fails") << "Paragraphs(1)" << 1 << ALL_CALLS << "" << true;
    // The text was already read, so trouble while closing neither discards the line nor prints
    // anything.
    QTest::newRow("Close fails: Quit still called, result stands") << "Close" << 1 << ALL_CALLS << "周报" << false;
    QTest::newRow("Quit fails: result stands") << "Quit" << 1 << ALL_CALLS << "周报" << false;
    // A document without paragraphs is not an error: the text is not asked for, and no diagnostic
    // appears.
    QTest::newRow("count 0: nothing, both called") << "" << 0 << calls_without(5, 5) << "" << false;
}

void TestDocFirstLine::clean_up()
{
    QFETCH(QString, fail_at);
    QFETCH(int, count);
    QFETCH(QStringList, calls);
    QFETCH(QString, expected);
    QFETCH(bool, diagnostic);

    ScriptedAutomation script;
    script.fail_at = fail_at;
    script.count = count;
    script.text = QStringLiteral("周报\r");
    StdoutCapture capture;
    const std::optional<QString> line = word::read_doc_first_line(script, DOC_PATH);
    // Taken before the first comparison, so the list holds what the reader printed and nothing
    // from the checks.
    const QStringList lines = capture.lines();

    QCOMPARE(script.calls, calls);
    expect_outcome(line, lines, expected, diagnostic, fail_at);
}

void TestDocFirstLine::cleaning_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: no line

    QTest::newRow("paragraph mark") << QStringLiteral("标题\r") << QStringLiteral("标题");
    QTest::newRow("CR and LF inside join without a blank")
        << QStringLiteral("甲\r乙\n丙\r\n") << QStringLiteral("甲乙丙");
    // Pins the order of cleaning: the marks have to go before the ends are trimmed. Trimming first
    // would stop at the BEL, and removing that afterwards would leave the second blank in front of
    // the title.
    QTest::newRow("blank, BEL, blank before the words") << QStringLiteral(" \u0007 标题") << QStringLiteral("标题");
    QTest::newRow("form feed and cell mark")
        << QStringLiteral("\u000C项目\u0007计划\r\u0007") << QStringLiteral("项目计划");
    QTest::newRow("ideographic spaces") << QStringLiteral("\u3000季度总结\u3000\r") << QStringLiteral("季度总结");
    // Inside the text the vertical tab is kept, unlike the form feed in the row above, which
    // disappears.
    QTest::newRow("vertical tab inside stays") << QStringLiteral("甲\u000B乙\r") << QStringLiteral("甲\u000B乙");
    QTest::newRow("zero width space is no whitespace")
        << QStringLiteral("\u200B标题\r") << QStringLiteral("\u200B标题");
    // When nothing is left after cleaning, the reader must give no value instead of an empty
    // string.
    QTest::newRow("only marks and whitespace") << QStringLiteral("\r\n\u0007\u000C \t\u3000\r") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestDocFirstLine::cleaning()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    ScriptedAutomation script;
    script.text = text;
    StdoutCapture capture;
    const std::optional<QString> line = word::read_doc_first_line(script, DOC_PATH);
    QCOMPARE(capture.lines(), QStringList());
    QCOMPARE(script.calls, ALL_CALLS); // closed and quit whatever the text
    if (expected.isEmpty())
        QCOMPARE(line, std::nullopt);
    else
        QCOMPARE(line.value_or(QStringLiteral("<nothing>")), expected);
}

void TestDocFirstLine::when_absent_data()
{
    QTest::addColumn<QString>("fail_at");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("handed_over");
    QTest::addColumn<QString>("expected"); // empty: no line
    QTest::addColumn<bool>("diagnostic");

    // Printing nothing is the difference from the same failure in clean_up, where no other reader
    // is given and one diagnostic line is expected.
    QTest::newRow("word absent: the other reader reads it, silently")
        << "create" << QStringList(ALL_CALLS.mid(0, 1)) << true << "替代" << false;
    QTest::newRow("word started: the other reader is not asked") << "" << ALL_CALLS << false << "周报" << false;
    // Handing over depends on Word being absent and not on any failure: a document that a running
    // Word could not open is reported and goes no further.
    QTest::newRow("word fails after starting: no other reader")
        << "Documents.Open" << calls_without(4, 6) << false << "" << true;
}

void TestDocFirstLine::when_absent()
{
    QFETCH(QString, fail_at);
    QFETCH(QStringList, calls);
    QFETCH(bool, handed_over);
    QFETCH(QString, expected);
    QFETCH(bool, diagnostic);

    ScriptedAutomation script;
    script.fail_at = fail_at;
    script.text = QStringLiteral("周报\r");
    QStringList asked;
    // Answers with a text that differs from the scripted Word's, so the result shows which reader
    // supplied it, and notes the path it was given.
    const word::DocReader other = [&asked](const QString& path) -> std::optional<QString> {
        asked << path;
        return QStringLiteral("替代");
    };
    StdoutCapture capture;
    const std::optional<QString> line = word::read_doc_first_line(script, DOC_PATH, other);
    const QStringList lines = capture.lines();

    QCOMPARE(script.calls, calls);
    // The other reader must be asked once, with the path unchanged, or not at all.
    QCOMPARE(asked, handed_over ? QStringList {DOC_PATH} : QStringList());
    expect_outcome(line, lines, expected, diagnostic, fail_at);
}

QTEST_GUILESS_MAIN(TestDocFirstLine)
#include "test_doc_first_line.moc"
