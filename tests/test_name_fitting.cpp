/*
 * Feeds a table of base, suffix and extension through fit_file_name, under a limit counted in
 * UTF-8 bytes or UTF-16 units, and compares each result with the expected name. The rows cover
 * replaced control characters, marked Windows device names and cuts to length, and also how these
 * steps affect one another. A second test asks a real temporary directory for its limit and
 * creates files there, so the number used for fitting is held against what the file system
 * accepts.
 */
#include "tests/support/test_files.h"
#include "worker/name_fitting.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using name_fitting::NameLimit;

// The unit is a table column, and addColumn and QFETCH carry values through Qt's metatype system.
// The declaration must stand at global scope, before the type is first used that way.
Q_DECLARE_METATYPE(NameLimit::Unit)

namespace {

const NameLimit::Unit BYTES = NameLimit::Unit::Utf8Bytes;
const NameLimit::Unit UNITS = NameLimit::Unit::Utf16Units;

// Each of these characters takes three bytes in UTF-8 but one UTF-16 unit, so chinese(83) measures
// 249 under one rule and 83 under the other.
QString chinese(int count)
{
    // Distinct characters, so a cut at the wrong place shows.
    QString text;
    for (int i = 0; i < count; ++i)
        text.append(QChar(static_cast<char16_t>(0x4E00 + i)));
    return text;
}

} // namespace

// Qt Test runs the private slots. The one ending in _data is no test itself: it fills the table,
// and fit_file_name then runs once per row.
class TestNameFitting : public QObject
{
    Q_OBJECT

private slots:
    void fit_file_name_data();
    void fit_file_name();
    void limit_of_a_directory_is_what_it_accepts();
};

void TestNameFitting::fit_file_name_data()
{
    // Names and types here must match the QFETCH lines in fit_file_name, and each row streams its
    // values in this order. A mismatch shows only at run time.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<NameLimit::Unit>("unit");
    QTest::addColumn<int>("max_length");
    QTest::addColumn<QString>("expected");

    const QString txt = QStringLiteral(".txt");
    const QString none;
    const QString smile = QStringLiteral("😀");

    // Ordinary names pass unchanged under both rules.
    QTest::newRow("ordinary") << QStringLiteral("季度报告 v2.1") << none << txt << BYTES << 255
                              << QStringLiteral("季度报告 v2.1.txt");
    QTest::newRow("ordinary with suffix, windows") << QStringLiteral("季度报告") << QStringLiteral("_3") << txt << UNITS
                                                   << 255 << QStringLiteral("季度报告_3.txt");

    // Controls: whitespace ones become one space each, the others an underscore.
    QTest::newRow("whitespace controls") << QStringLiteral("a\t\n\x0B\x0C\r\x1C\x1D\x1E\x1F\u0085\u2028\u2029"
                                                           "b")
                                         << none << txt << BYTES << 255
                                         << QStringLiteral("a") + QString(12, QLatin1Char(' '))
            + QStringLiteral("b.txt");
    // These are the ends of the ranges 01-08, 0E-1B, 7F-84 and 86-9F, plus 80, so a bound that is
    // off by one shows up. The gaps between the ranges are the whitespace controls of the row
    // above.
    QTest::newRow("other controls at the range ends") << QStringLiteral("\x01\x08\x0E\x1B\x7F\u0080\u0084\u0086\u009F")
                                                      << none << txt << BYTES << 255 << QStringLiteral("_________.txt");
    QTest::newRow("neighbours of the controls stay")
        << QStringLiteral("~ \u00A0\u00A1\u2027\u202F") << none << txt << BYTES << 255
        << QStringLiteral("~ \u00A0\u00A1\u2027\u202F.txt");
    QTest::newRow("pdf font garbage") << QStringLiteral("\x04\x1E标题") << none << txt << BYTES << 255
                                      << QStringLiteral("_ 标题.txt");

    // Bidirectional controls could make a name show a false extension.
    QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Efdp.exe") << none << txt << BYTES << 255
                                            << QStringLiteral("invoice_fdp.exe.txt");
    // Nine controls give nine underscores: a run is not merged into one.
    QTest::newRow("embeddings, overrides, isolates")
        << QStringLiteral("\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069") << none << txt << BYTES << 255
        << QStringLiteral("_________.txt");
    QTest::newRow("marks and neighbours of the isolates stay")
        << QStringLiteral("a\u200E\u200F\u2065\u206Ab") << none << txt << BYTES << 255
        << QStringLiteral("a\u200E\u200F\u2065\u206Ab.txt");

    // A NUL is left for the file operation to refuse, even when the name is too long.
    const QChar nul(u'\0');
    // One NUL switches off the other replacements too: the tab, which becomes a space in the rows
    // above, stays a tab.
    QTest::newRow("nul untouched") << QStringLiteral("a") + nul + QStringLiteral("\tb") << none << txt << BYTES << 255
                                   << QStringLiteral("a") + nul + QStringLiteral("\tb.txt");
    // The expected name has 300 + 1 + 4 = 305 bytes, over the limit on purpose.
    QTest::newRow("nul untouched when too long")
        << chinese(100) + nul << none << txt << BYTES << 255 << chinese(100) + nul + txt;

    // Windows device names, whatever follows the first dot.
    QTest::newRow("CON") << QStringLiteral("CON") << none << txt << BYTES << 255 << QStringLiteral("CON_.txt");
    // The mark goes before the first dot, not at the end of the base, because the part before that
    // dot is what makes the name a device.
    QTest::newRow("nul with inner dot") << QStringLiteral("nul.tar") << none << txt << BYTES << 255
                                        << QStringLiteral("nul_.tar.txt");
    QTest::newRow("mixed case aux") << QStringLiteral("aUx") << none << txt << UNITS << 255
                                    << QStringLiteral("aUx_.txt");
    QTest::newRow("prn without extension")
        << QStringLiteral("PRN") << none << none << BYTES << 255 << QStringLiteral("PRN_");
    QTest::newRow("trailing spaces ignored")
        << QStringLiteral("Con  .v2") << none << txt << BYTES << 255 << QStringLiteral("Con  _.v2.txt");
    // Shows the order of the steps: the tab has become a space before the device check, which then
    // ignores it as a trailing blank.
    QTest::newRow("tab before the dot") << QStringLiteral("CON\t.x") << none << txt << BYTES << 255
                                        << QStringLiteral("CON _.x.txt");
    QTest::newRow("COM0") << QStringLiteral("COM0") << none << txt << BYTES << 255 << QStringLiteral("COM0_.txt");
    QTest::newRow("lpt9") << QStringLiteral("lpt9") << none << txt << BYTES << 255 << QStringLiteral("lpt9_.txt");
    // Windows also reads superscript one, two and three as device digits; superscript four,
    // further down, is left alone.
    QTest::newRow("superscript digits") << QStringLiteral("COM\u00B9.a") << none << txt << BYTES << 255
                                        << QStringLiteral("COM\u00B9_.a.txt");
    QTest::newRow("LPT superscript three")
        << QStringLiteral("LPT\u00B3") << none << txt << BYTES << 255 << QStringLiteral("LPT\u00B3_.txt");
    // The check sees base and suffix together, so CON with _1 needs no mark.
    QTest::newRow("numbered device is no device")
        << QStringLiteral("CON") << QStringLiteral("_1") << txt << BYTES << 255 << QStringLiteral("CON_1.txt");
    QTest::newRow("longer than a device")
        << QStringLiteral("CONS") << none << txt << BYTES << 255 << QStringLiteral("CONS.txt");
    QTest::newRow("other superscript") << QStringLiteral("COM\u2074") << none << txt << BYTES << 255
                                       << QStringLiteral("COM\u2074.txt");
    QTest::newRow("device after a leading character")
        << QStringLiteral("xNUL") << none << txt << BYTES << 255 << QStringLiteral("xNUL.txt");

    // Length: 150 Chinese characters are 450 bytes, but only 150 UTF-16 units.
    QTest::newRow("150 chinese, linux") << chinese(150) << none << txt << BYTES << 255 << chinese(83) + txt;
    // In the row above, the extension leaves 251 bytes, enough for 83 characters (249) but not 84
    // (252). Here 154 units fit, so nothing is cut.
    QTest::newRow("150 chinese, windows") << chinese(150) << none << txt << UNITS << 255 << chinese(150) + txt;
    QTest::newRow("exactly at the limit with _1")
        << chinese(83) << QStringLiteral("_1") << txt << BYTES << 255 << chinese(83) + QStringLiteral("_1.txt");
    // 249 + 3 + 4 = 256, so one whole character goes and the name ends up at 253 bytes.
    QTest::newRow("_12 one byte over") << chinese(83) << QStringLiteral("_12") << txt << BYTES << 255
                                       << chinese(82) + QStringLiteral("_12.txt");
    QTest::newRow("extension never cut") << chinese(150) << QStringLiteral("_12") << QStringLiteral(".docx") << BYTES
                                         << 255 << chinese(82) + QStringLiteral("_12.docx");
    QTest::newRow("emoji, linux") << smile.repeated(70) << none << txt << BYTES << 255 << smile.repeated(62) + txt;
    // 251 units are left, and each emoji is a surrogate pair: 125 of them take 250, and the odd
    // unit stays unused rather than holding half a pair.
    QTest::newRow("emoji, windows, odd budget")
        << smile.repeated(130) << none << txt << UNITS << 255 << smile.repeated(125) + txt;
    QTest::newRow("small limit of the directory") << chinese(60) << none << txt << BYTES << 143 << chinese(46) + txt;

    // The cut keeps whole characters, and whitespace left at it goes.
    QTest::newRow("combining mark stays with its letter")
        << QStringLiteral("e\u0301").repeated(100) << none << txt << BYTES << 255
        << QStringLiteral("e\u0301").repeated(83) + txt;
    // Four bytes remain after the 247 letters, enough for the thumb without its skin tone; the
    // pair counts as one character and goes as a whole.
    QTest::newRow("emoji sequence stays whole") << QString(247, QLatin1Char('x')) + QStringLiteral("👍🏽") << none
                                                << txt << BYTES << 255 << QString(247, QLatin1Char('x')) + txt;
    // The letter with its 199 marks is a single character of 399 bytes. Keeping it whole would
    // leave nothing, so the cut falls between marks: 1 + 125 * 2 = 251.
    QTest::newRow("one character too long is cut by code points")
        << QStringLiteral("a") + QString(199, QChar(0x0301)) << none << txt << BYTES << 255
        << QStringLiteral("a") + QString(125, QChar(0x0301)) + txt;
    // The letters and two spaces fill the 251 bytes exactly, and the spaces are then stripped.
    QTest::newRow("blanks at the cut stripped") << QString(249, QLatin1Char('x')) + QStringLiteral("  \u3000 tail")
                                                << none << txt << BYTES << 255 << QString(249, QLatin1Char('x')) + txt;

    // The device mark counts towards the limit, and a cut can expose a device name.
    QTest::newRow("device mark fits the limit")
        << QStringLiteral("nul.") + QString(300, QLatin1Char('a')) << none << txt << BYTES << 255
        << QStringLiteral("nul_.") + QString(246, QLatin1Char('a')) + txt;
    // 16 bytes are left for the base: AUX and 13 spaces. Stripping the spaces leaves a bare device
    // name, so the device check has to count after the cut as well.
    QTest::newRow("cut exposes a device") << QStringLiteral("AUX") + QString(20, QLatin1Char(' ')) + QStringLiteral("b")
                                          << none << txt << BYTES << 20 << QStringLiteral("AUX_.txt");

    // Only one byte is left and the first character needs three. The name comes back uncut instead
    // of empty.
    QTest::newRow("nothing fits: left to the file system")
        << QStringLiteral("标题") << none << txt << BYTES << 5 << QStringLiteral("标题.txt");
}

void TestNameFitting::fit_file_name()
{
    QFETCH(QString, base);
    QFETCH(QString, suffix);
    QFETCH(QString, extension);
    QFETCH(NameLimit::Unit, unit);
    QFETCH(int, max_length);
    QFETCH(QString, expected);

    const NameLimit limit {unit, max_length};
    const QString fitted = name_fitting::fit_file_name(base, suffix, extension, limit);
    QCOMPARE(fitted, expected);
    // Two rows expect a name above their limit, the long one with a NUL and the one where nothing
    // fits, so the length is not checked for them.
    if (name_fitting::name_length(expected, limit) <= max_length)
        QVERIFY(name_fitting::name_length(fitted, limit) <= max_length);
}

void TestNameFitting::limit_of_a_directory_is_what_it_accepts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const NameLimit limit = name_fitting::name_limit_for(dir.path());
    QVERIFY(limit.max_length > 0);

    // A name of exactly the limit can be created; one more character cannot, where the file
    // system has the common limit of 255.
    const QDir out(dir.path());
    // The name is plain ASCII, so its length is the same in bytes and in units, and the test need
    // not know which unit the directory uses.
    const QString exact = QString(limit.max_length - 4, QLatin1Char('x')) + QStringLiteral(".txt");
    QVERIFY(QFileInfo::exists(write_test_file(out.filePath(exact), "x")));
    if (limit.max_length == 255) {
        QFile longer(out.filePath(QLatin1Char('x') + exact));
        QVERIFY(!longer.open(QIODevice::WriteOnly));
    }

    // And so can a long title fitted to it.
    const QString fitted
        = name_fitting::fit_file_name(chinese(150), QStringLiteral("_12"), QStringLiteral(".txt"), limit);
    QVERIFY(QFileInfo::exists(write_test_file(out.filePath(fitted), "x")));
}

// No widgets are used, so the test runs without a GUI application. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNameFitting)
#include "test_name_fitting.moc"
