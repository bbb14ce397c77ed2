// The validity test and the encoding repair of PDF page text.

#include "reader/file_reader.h"
#include "reader/pdf/encoding_detector.h"
#include "reader/pdf/pdf_reader_services.h"
#include "tests/support/stdout_capture.h"

#include <QtTest>

// Needed for the test tables below, which keep optional strings in QVariant columns.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QString repeat(const QString& piece, int times)
{
    return piece.repeated(times);
}

// Printable, but neither letter, digit nor space, so it can build a run of special characters
// without upsetting the other two shares.
const QString IDEOGRAPHIC_FULL_STOP = QStringLiteral("\u3002");
// One code point stored as two UTF-16 units, which lets the rows tell counting by character from
// counting by unit.
const QString EMOJI = QStringLiteral("\U0001F600");

// Answers with a fixed guess and records what it was given.
class ScriptedDetector : public pdf::EncodingDetector
{
public:
    // An empty name stands for a detector that recognises nothing, whatever the confidence says.
    ScriptedDetector(std::optional<QByteArray> name, double confidence)
        : m_guess {std::move(name), confidence}
    {
    }

    pdf::EncodingGuess detect(const QByteArray& bytes) override
    {
        calls << bytes;
        return m_guess;
    }

    // The bytes of each call in order. An empty list proves that the detector was not consulted.
    QList<QByteArray> calls;

private:
    pdf::EncodingGuess m_guess;
};

} // namespace

class TestPdfTextRules : public QObject
{
    Q_OBJECT

private slots:
    void is_valid_text_data();
    void is_valid_text();
    void fix_conversions_data();
    void fix_conversions();
    void fix_detection_stage_data();
    void fix_detection_stage();
    void fix_above_latin1_never_reaches_detector();
    void icu_detector_names_gb18030();
};

// The rows sit in pairs on either side of a limit. Each limit is tested with text that satisfies
// the other rules where possible, so that a failure points to one rule.
void TestPdfTextRules::is_valid_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty") << QString() << false;

    // Printable share: 5p >= 3n.
    QTest::newRow("a tab b tab c: 3 of 5 printable") << QStringLiteral("a\tb\tc") << true;
    // 5 * 2 = 10 is less than 3 * 4 = 12, so the text fails; one more letter would give 15 against
    // 15.
    QTest::newRow("a tab b tab: 2 of 4 printable") << QStringLiteral("a\tb\t") << false;
    // Exact equality, 30 against 30, passes.
    QTest::newRow("6 of 10 printable") << (QStringLiteral("abcdef") + repeat(QStringLiteral("\t"), 4)) << true;
    // 25 against 27 fails, which rules out rounding the share.
    QTest::newRow("5 of 9 printable") << (QStringLiteral("abcde") + repeat(QStringLiteral("\n"), 4)) << false;
    // No-break spaces do not count as printable, while the ASCII spaces of the next row do.
    QTest::newRow("two no-break spaces") << QStringLiteral("\u00A0\u00A0") << false;
    QTest::newRow("three ascii spaces") << QStringLiteral("   ") << true;
    // Two letters against two invisible characters give 10 against 12. The next two rows use the
    // same proportion for other character classes.
    QTest::newRow("format characters are not printable") << QStringLiteral("ab\u200B\uFEFF") << false;
    QTest::newRow("line separators are not printable") << QStringLiteral("ab\u2028\u2029") << false;
    QTest::newRow("private use is not printable") << QStringLiteral("ab\uE000\uE001") << false;

    // Control share: 10k <= n; tab, line feed and carriage return are not controls.
    QTest::newRow("eight letters and U+0001") << (QStringLiteral("abcdefgh") + QChar(1)) << false;
    // One control in ten characters is exactly the limit. In the row above it is one in nine, so
    // 10 > 9 and the text fails.
    QTest::newRow("nine letters and U+0001") << (QStringLiteral("abcdefghi") + QChar(1)) << true;
    // Two in twenty: 20 <= 20 passes. With one letter fewer, in the next row, 20 > 19 fails.
    QTest::newRow("18 letters and two controls") << (repeat(QStringLiteral("ab"), 9) + QChar(2) + QChar(0x1F)) << true;
    QTest::newRow("17 letters and two controls") << (repeat(QStringLiteral("a"), 17) + QChar(2) + QChar(0x1F)) << false;
    QTest::newRow("vertical tab is a control") << QStringLiteral("abcdefgh\v") << false;
    // Nine characters, as in the vertical tab row: if U+007F counted as a control, 10 > 9 would
    // reject this text.
    QTest::newRow("U+007F is no control") << QStringLiteral("abcdefgh\u007F") << true;
    QTest::newRow("carriage return is no control") << QStringLiteral("abcdefgh\r") << true;

    // Runs of special characters: three pass, four fail.
    QTest::newRow("letter, three U+3002, letter")
        << (QStringLiteral("a") + repeat(IDEOGRAPHIC_FULL_STOP, 3) + QStringLiteral("b")) << true;
    // All six characters are printable and none is a control, so the run alone makes this fail.
    QTest::newRow("letter, four U+3002, letter")
        << (QStringLiteral("a") + repeat(IDEOGRAPHIC_FULL_STOP, 4) + QStringLiteral("b")) << false;
    // The letter resets the count: six special characters in total, but no more than three
    // together.
    QTest::newRow("three U+3002, letter, three U+3002")
        << (repeat(IDEOGRAPHIC_FULL_STOP, 3) + QStringLiteral("a") + repeat(IDEOGRAPHIC_FULL_STOP, 3)) << true;
    // A space resets the run just as a letter does.
    QTest::newRow("three U+3002, U+3000, three U+3002")
        << (repeat(IDEOGRAPHIC_FULL_STOP, 3) + QStringLiteral("\u3000") + repeat(IDEOGRAPHIC_FULL_STOP, 3)) << true;
    // ASCII punctuation is not special, however long the run.
    QTest::newRow("eight exclamation marks") << repeat(QStringLiteral("!"), 8) << true;
    // Six UTF-16 units, yet three characters: counting units would find a run longer than three
    // and reject it.
    QTest::newRow("three emoji") << repeat(EMOJI, 3) << true;
    QTest::newRow("four emoji") << repeat(EMOJI, 4) << false;
    // Ten of fourteen are printable, 50 against 42, so the run is what fails. The next row shows
    // that these characters do not count towards the control share.
    QTest::newRow("four C1 controls") << (QStringLiteral("abcdefghij") + repeat(QStringLiteral("\u0081"), 4)) << false;
    // Five such characters in fifteen would far exceed the control share if they counted. U+0085
    // acts as a space and splits them into two runs of two.
    QTest::newRow("U+0085 breaks a run") << QStringLiteral("abcdefghij\u0081\u0081\u0085\u0081\u0081") << true;
    // A run need not repeat one character: any four special characters in a row will do.
    QTest::newRow("dash and ellipsis are special") << QStringLiteral("ab\u2014\u2026\u2014\u2026cd") << false;
    QTest::newRow("ideographs are letters") << QStringLiteral("第一季度报告") << true;
    // The full-width digit breaks the run as a letter would, leaving three on each side.
    QTest::newRow("full-width digits are numbers") << QStringLiteral("。。。１。。。") << true;
}

void TestPdfTextRules::is_valid_text()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(FileReader::_is_valid_text(text), valid);
}

// An empty expected value means that no repair was found. The lines column holds the announcement
// of the winning conversion, if there is one.
void TestPdfTextRules::fix_conversions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << QString() << std::optional<QString>() << QStringList();
    // The outer spaces and the line feed survive: valid text is returned whole, and stripping is
    // left to the caller.
    QTest::newRow("valid text unchanged")
        << QStringLiteral("  季度报告\n") << std::optional<QString>(QStringLiteral("  季度报告\n")) << QStringList();
    // E3 80 80 read as GBK: each E3 80 is U+9286, each lone 80 goes.
    QTest::newRow("three ideographic spaces")
        << QStringLiteral("\u3000\u3000\u3000") << std::optional<QString>(QStringLiteral("\u9286\u9286\u9286"))
        << QStringList {QStringLiteral("成功使用编码转换: utf-8 -> gbk")};
    // C2 A7 is the same ideograph in GBK and GB 2312: the first pair wins.
    QTest::newRow("first winning pair wins")
        << repeat(QStringLiteral("§"), 4) << std::optional<QString>(repeat(QStringLiteral("\u6402"), 4))
        << QStringList {QStringLiteral("成功使用编码转换: utf-8 -> gbk")};
    // Pure ASCII comes out of every conversion unchanged.
    QTest::newRow("three one-letter lines") << QStringLiteral("a\nb\nc\n") << std::optional<QString>() << QStringList();
}

void TestPdfTextRules::fix_conversions()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, expected);
    QFETCH(QStringList, lines);

    // Fully confident, but of no help to a row: ASCII text decoded as ISO-8859-1 comes out the
    // same and stays invalid.
    ScriptedDetector detector(QByteArray("ISO-8859-1"), 1.0);
    StdoutCapture capture;
    const std::optional<QString> result = pdf::fix_encoding(text, detector);
    // Compared before the second entry point runs below, since that call may print the same
    // announcement again.
    QCOMPARE(capture.lines(), lines);
    QCOMPARE(result, expected);
    // Production entry point, with ICU's detector, agrees.
    QCOMPARE(FileReader::_fix_pdf_encoding(text), expected);
}

void TestPdfTextRules::fix_detection_stage_data()
{
    QTest::addColumn<QByteArray>("name"); // null: the detector names none
    QTest::addColumn<double>("confidence");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::addColumn<QStringList>("lines");

    // The four bytes form one UTF-32LE character, 中, which is valid. 0.71 is just above the
    // required confidence.
    QTest::newRow("confident and valid") << QByteArray("UTF-32LE") << 0.71
                                         << std::optional<QString>(QStringLiteral("中"))
                                         << QStringList {QStringLiteral("使用ICU检测到编码: UTF-32LE")};
    // The limit is strict: the name is right and the text would decode, but 0.7 itself is not
    // enough.
    QTest::newRow("confidence exactly 0.7")
        << QByteArray("UTF-32LE") << 0.7 << std::optional<QString>() << QStringList();
    QTest::newRow("no name") << QByteArray() << 1.0 << std::optional<QString>() << QStringList();
    // A name without a matching decoder ends the repair quietly, with no result and no line.
    QTest::newRow("unknown name") << QByteArray("x-no-such-charset") << 1.0 << std::optional<QString>()
                                  << QStringList();
    // Decoding returns the same four characters: two of them are controls and just two are
    // printable, so the second validity check rejects them.
    QTest::newRow("still invalid after decoding")
        << QByteArray("ISO-8859-1") << 1.0 << std::optional<QString>() << QStringList();
}

void TestPdfTextRules::fix_detection_stage()
{
    QFETCH(QByteArray, name);
    QFETCH(double, confidence);
    QFETCH(std::optional<QString>, expected);
    QFETCH(QStringList, lines);

    // The UTF-32LE bytes of 中 read as Latin-1: two controls in four characters, and every
    // conversion leaves this ASCII text as it is.
    const QString text = QStringLiteral("-N") + QChar(0) + QChar(0);
    // A table column cannot leave the name out, so a null byte array stands for it and is turned
    // into an empty optional here.
    ScriptedDetector detector(name.isNull() ? std::nullopt : std::optional<QByteArray>(name), confidence);
    StdoutCapture capture;
    const std::optional<QString> result = pdf::fix_encoding(text, detector);
    QCOMPARE(capture.lines(), lines);
    QCOMPARE(result, expected);
    // The detector is asked exactly once in every row and gets one byte per character. The
    // explicit length 4 is needed because the literal holds NUL bytes, where a plain conversion
    // would stop.
    QCOMPARE(detector.calls, QList<QByteArray> {QByteArray("-N\0\0", 4)});
}

// A character above U+00FF has no Latin-1 byte, so the text cannot be turned back into bytes for
// detection.
void TestPdfTextRules::fix_above_latin1_never_reaches_detector()
{
    // Tabs outweigh whatever a conversion makes of the ideograph.
    const QString text = QStringLiteral("\t\t\t\t中");
    // Confident and with a known name, so the missing result cannot be blamed on the detector's
    // answer.
    ScriptedDetector detector(QByteArray("UTF-8"), 1.0);
    StdoutCapture capture;
    QCOMPARE(pdf::fix_encoding(text, detector), std::nullopt);
    QCOMPARE(capture.lines(), QStringList());
    QVERIFY(detector.calls.isEmpty());
}

// GB18030 is a superset of GBK, so this name decodes GBK bytes correctly.
void TestPdfTextRules::icu_detector_names_gb18030()
{
    // A Chinese paragraph in GBK.
    const QByteArray gbk
        = QByteArray::fromHex("d6d0cec4cac7d2bbd6d6d3efd1d4a3acceaad6d0b9fab5c4d6f7d2aad3efd1d4d6aed2bba1a3"
                              "cbfcb5c4cae9d0b4d3d0bcf2cce5bacdb7b1cce5a3acd2b2d3d0b6e0d6d6b7bdd1d4a1a3");
    pdf::IcuEncodingDetector detector;
    const pdf::EncodingGuess guess = detector.detect(gbk);
    QCOMPARE(guess.name, std::optional<QByteArray>("GB18030"));
    // The lower bound is what the repair demands of a guess. The upper one checks the scale: ICU
    // itself reports confidence from 0 to 100. On failure the message shows the value.
    QVERIFY2(guess.confidence > 0.7 && guess.confidence <= 1.0, QByteArray::number(guess.confidence));
}

QTEST_GUILESS_MAIN(TestPdfTextRules)
#include "test_pdf_text_rules.moc"
