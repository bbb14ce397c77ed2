/*
 * Writes small files with chosen bytes into a temporary folder, has FileReader read each one's
 * first line, and compares the title that comes back; name cleaning is checked on plain strings
 * without files. A slot whose name ends in _data fills a table, and the slot without that ending
 * runs once per row. Reads that must stay silent, or print one failure line, run while a
 * StdoutCapture is alive, so it has to be created before the call. The temporary folder is the
 * only state the tests share, and it is renewed before each row.
 */
#include "reader/file_reader.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The text in UTF-16 of that byte order, after its byte-order mark.
QByteArray utf16_with_bom(const QString& text, bool big_endian)
{
    QByteArray bytes = big_endian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    // Walks UTF-16 units, not characters, so an emoji gives two units, high surrogate first in
    // both byte orders. Only the bytes inside a unit swap: U+4E0A becomes 4E 0A in big endian and
    // 0A 4E in little endian.
    for (const QChar ch : text) {
        const char high = static_cast<char>(ch.unicode() >> 8);
        const char low = static_cast<char>(ch.unicode() & 0xFF);
        bytes.append(big_endian ? high : low);
        bytes.append(big_endian ? low : high);
    }
    return bytes;
}

} // namespace

class TestFileReader : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void dispatch_by_extension_data();
    void dispatch_by_extension();
    void missing_path_is_silent();
    void directory_named_txt_reports_failure();

    void txt_first_line_data();
    void txt_first_line();
    void huge_line_is_cut_at_one_mebibyte_data();
    void huge_line_is_cut_at_one_mebibyte();

    void sanitize_filename_data();
    void sanitize_filename();

private:
    // Replaced by init() before each row; the assignment deletes the previous folder with its
    // files, so rows can reuse a name such as doc.txt.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // When a check in init() fails, Qt Test does not run the test itself, so no test works on a
    // folder that could not be made.
    QVERIFY(m_dir->isValid());
}

void TestFileReader::dispatch_by_extension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("has_line");
    QTest::newRow("lower case") << QStringLiteral("notes.txt") << true;
    QTest::newRow("upper case") << QStringLiteral("REPORT.TXT") << true;
    QTest::newRow("mixed case") << QStringLiteral("a.TxT") << true;
    // Leading dots do not start an extension. Here "a" stands before ".txt", so the file is read;
    // in ".txt" and "...txt" below only dots come before the last dot, so those names have none.
    QTest::newRow("dots before the name") << QStringLiteral("..a.txt") << true;
    QTest::newRow("only a dot and txt") << QStringLiteral(".txt") << false;
    QTest::newRow("only dots before txt") << QStringLiteral("...txt") << false;
    QTest::newRow("txt.bak") << QStringLiteral("notes.txt.bak") << false;
    QTest::newRow("no extension") << QStringLiteral("readme") << false;
    QTest::newRow("other extension") << QStringLiteral("sheet.xlsx") << false;
}

void TestFileReader::dispatch_by_extension()
{
    QFETCH(QString, name);
    QFETCH(bool, has_line);
    // The content has a usable title in every row, so a missing line can only come from the name.
    const QString path = write_test_file(m_dir->filePath(name), "标题\nbody\n");

    StdoutCapture capture;
    const std::optional<QString> line = FileReader::read_first_line(path);
    // A file of another type is passed over without a message; it does not count as a failed read.
    QCOMPARE(capture.lines(), QStringList());
    // Compared before the title is read: QCOMPARE leaves the function on a mismatch, so an empty
    // optional is not dereferenced below.
    QCOMPARE(line.has_value(), has_line);
    if (has_line)
        QCOMPARE(*line, QStringLiteral("标题"));
}

void TestFileReader::missing_path_is_silent()
{
    StdoutCapture capture;
    // The extension is a supported one and the folder is new, so it is the missing file alone that
    // gives no line, and nothing is printed for it.
    QCOMPARE(FileReader::read_first_line(m_dir->filePath(QStringLiteral("gone.txt"))), std::nullopt);
    QCOMPARE(capture.lines(), QStringList());
}

void TestFileReader::directory_named_txt_reports_failure()
{
    // The name passes as a text file and the path exists, so the attempt fails at reading. Unlike
    // a missing path, that is reported.
    const QString path = m_dir->filePath(QStringLiteral("folder.txt"));
    QVERIFY(QDir().mkdir(path));

    StdoutCapture capture;
    QCOMPARE(FileReader::read_first_line(path), std::nullopt);
    const QStringList lines = capture.lines();
    // The count comes first because first() may not be called on an empty list.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("读取TXT文件失败: ")), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(path), qPrintable(lines.first()));
}

void TestFileReader::txt_first_line_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // null: no line

    QTest::newRow("crlf") << QByteArray("  季度报告  \r\nmore\r\n") << QStringLiteral("季度报告");
    // A carriage return alone ends the line too; otherwise "more text" would become part of the
    // title.
    QTest::newRow("lone cr") << QByteArray("  季度报告  \rmore text") << QStringLiteral("季度报告");
    QTest::newRow("lf") << QByteArray("标题\nmore") << QStringLiteral("标题");
    QTest::newRow("no line end") << QByteArray("just one line") << QStringLiteral("just one line");
    QTest::newRow("empty file") << QByteArray() << QString();
    // A blank first line means no title. The reader does not go on to the second line.
    QTest::newRow("blank first line") << QByteArray("\nsecond line") << QString();
    QTest::newRow("spaces and tabs first") << QByteArray(" \t  \t\r\nsecond") << QString();
    QTest::newRow("ideographic space and nbsp stripped")
        << QByteArray("\xE3\x80\x80 标题\xC2\xA0\n") << QStringLiteral("标题");
    // The literals are split because a hex escape takes in every hex digit that follows: "\x0Bb"
    // would be read as one escape, not as a vertical tab and the letter b.
    QTest::newRow("vertical tab does not end a line") << QByteArray("a\x0B"
                                                                    "b\n")
                                                      << QStringLiteral("a\x0B"
                                                                        "b");
    QTest::newRow("form feed stripped at the end") << QByteArray("ab\x0C\n") << QStringLiteral("ab");
    QTest::newRow("line separator does not end a line") << QByteArray("a\xE2\x80\xA8"
                                                                      "b")
                                                        << QStringLiteral("a\u2028b");
    QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBF标题\n") << QStringLiteral("标题");
    QTest::newRow("zero width space is not whitespace")
        << QByteArray("\xE2\x80\x8B标题\n") << QStringLiteral("\u200B标题");
    // D6 opens a two-byte UTF-8 sequence, but D0 cannot continue one, so the bytes are not UTF-8
    // and the reader has to try GBK.
    QTest::newRow("gbk") << QByteArray::fromHex("d6d0cec4b1a8b8e60a") << QStringLiteral("中文报告");
    // E9 followed by a space is valid in neither UTF-8 nor GBK. Latin-1 accepts any byte and maps
    // it to the code point of the same number, so 80 and 81 stay as control characters.
    QTest::newRow("latin-1 when no table fits")
        << QByteArray("caf\xE9 \x80\x81\n") << QStringLiteral("caf\u00E9 \u0080\u0081");
    // FF and FE never occur in UTF-8, yet the title still decodes as UTF-8, so what follows the
    // line end has no say in the choice of encoding.
    QTest::newRow("bad bytes after the first line do not matter")
        << QByteArray("标题\n\xFF\xFE") << QStringLiteral("标题");

    // UTF-16 with a byte-order mark, as Windows Notepad saves "Unicode". U+4E0A and U+0D0A hold
    // the bytes of LF and CR: the line end is found in whole units, not in bytes.
    const QString title = QStringLiteral("上海\u0D0A报告");
    QTest::newRow("utf-16 le crlf") << utf16_with_bom(QStringLiteral("  上海\u0D0A报告 \r\n第二行"), false) << title;
    QTest::newRow("utf-16 le lf") << utf16_with_bom(title + QStringLiteral("\n第二行"), false) << title;
    QTest::newRow("utf-16 be crlf") << utf16_with_bom(title + QStringLiteral("\r\n第二行"), true) << title;
    // The ideographic space is stripped here as well, so trimming works on decoded text and not on
    // bytes.
    QTest::newRow("utf-16 be lf") << utf16_with_bom(QStringLiteral("\u3000") + title + QStringLiteral("\n"), true)
                                  << title;
    QTest::newRow("utf-16 astral") << utf16_with_bom(QStringLiteral("😀标题"), false) << QStringLiteral("😀标题");
    QTest::newRow("utf-16 blank first line") << utf16_with_bom(QStringLiteral(" \r\n第二行"), true) << QString();
    QTest::newRow("utf-16 only the mark") << QByteArray("\xFF\xFE") << QString();
    // Not UTF-16 after all: the attempts go on as for any file, here down to latin-1.
    QTest::newRow("unpaired surrogate after a mark") << QByteArray("\xFF\xFE\x00\xD8"
                                                                   "A\x00\x0A\x00",
                                                                   8)
                                                     << QString::fromLatin1("\xFF\xFE\x00\xD8"
                                                                            "A\x00",
                                                                            6);
}

void TestFileReader::txt_first_line()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = write_test_file(m_dir->filePath(QStringLiteral("doc.txt")), bytes);

    StdoutCapture capture;
    const std::optional<QString> line = FileReader::read_first_line(path);
    // Encodings that were tried and did not fit leave no message; the gbk and latin-1 rows pass
    // through this check as well.
    QCOMPARE(capture.lines(), QStringList());
    // A null QString in the table stands for "no line", which is why the test is isNull() and not
    // isEmpty().
    QCOMPARE(line.has_value(), !expected.isNull());
    if (line)
        QCOMPARE(*line, expected);
}

void TestFileReader::huge_line_is_cut_at_one_mebibyte_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("encoded"); // one character, repeated
    QTest::addColumn<QString>("character");
    // Whole characters that fit into 1048576 bytes. In UTF-8 1048576 / 3 = 349525 with one byte
    // left over; in UTF-16 (1048576 - 2) / 4 = 262143 with two bytes left over.
    QTest::addColumn<int>("kept");
    // 1 MiB is not a multiple of 3, so the cut falls inside a character, which is dropped.
    QTest::newRow("utf-8") << QByteArray() << QByteArray("中") << QStringLiteral("中") << (1024 * 1024) / 3;
    // After the two bytes of the mark the cut falls between the two units of a surrogate pair.
    QTest::newRow("utf-16 le") << QByteArray("\xFF\xFE") << QByteArray("\x3D\xD8\x00\xDE", 4) << QStringLiteral("😀")
                               << (1024 * 1024 - 2) / 4;
}

void TestFileReader::huge_line_is_cut_at_one_mebibyte()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, encoded);
    QFETCH(QString, character);
    QFETCH(int, kept);
    QByteArray bytes = prefix;
    // Twice the limit and without a line end, so only the limit can end the line.
    while (bytes.size() < 2 * 1024 * 1024)
        bytes.append(encoded);
    const QString path = write_test_file(m_dir->filePath(QStringLiteral("huge.txt")), bytes);

    const std::optional<QString> line = FileReader::read_first_line(path);
    QVERIFY(line.has_value());
    // QString counts UTF-16 units, so each emoji counts as two: 262143 characters give a size of
    // 524286.
    QCOMPARE(line->size(), kept * character.size());
    QVERIFY(*line == character.repeated(kept));
}

void TestFileReader::sanitize_filename_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QString smile = QStringLiteral("😀");
    QTest::newRow("three replaced") << QStringLiteral("项目:计划/v2?") << QStringLiteral("项目_计划_v2_");
    QTest::newRow("bar with spaces") << QStringLiteral("  a|b  ") << QStringLiteral("a_b");
    QTest::newRow("runs not merged") << QStringLiteral("a<>b") << QStringLiteral("a__b");
    QTest::newRow("all nine") << QStringLiteral("<>:\"/\\|?*") << QStringLiteral("_________");
    // Nothing is left after stripping, and the result is an empty name, with no underscore or
    // other filler put in.
    QTest::newRow("whitespace only") << QStringLiteral(" \u3000\t ") << QString(QLatin1String(""));
    QTest::newRow("controls, dots and zero width kept")
        << QStringLiteral("\u200Ba\u0001b..\uFEFF") << QStringLiteral("\u200Ba\u0001b..\uFEFF");
    QTest::newRow("250 cut to 200") << QString(250, QLatin1Char('x')) << QString(200, QLatin1Char('x'));
    // Cutting first would keep the three leading blanks and only 197 of the letters; stripping
    // first leaves exactly 200.
    QTest::newRow("strip before cut") << QStringLiteral("   ") + QString(200, QLatin1Char('x')) + QStringLiteral("  ")
                                      << QString(200, QLatin1Char('x'));
    // The 200th character is the blank before "tail". It stays, because nothing is stripped after
    // the cut.
    QTest::newRow("cut can end in a blank") << QString(199, QLatin1Char('x')) + QStringLiteral(" tail")
                                            << QString(199, QLatin1Char('x')) + QLatin1Char(' ');
    // The limit counts code points: 150 emoji and 50 letters make 200, although they take 350
    // UTF-16 units.
    QTest::newRow("astral counts once") << smile.repeated(150) + QString(100, QLatin1Char('b'))
                                        << smile.repeated(150) + QString(50, QLatin1Char('b'));
    // The first emoji is the 200th character but fills units 200 and 201, so a cut by units would
    // leave half of it.
    QTest::newRow("no surrogate split at the cut")
        << QString(199, QLatin1Char('x')) + smile + smile << QString(199, QLatin1Char('x')) + smile;
}

void TestFileReader::sanitize_filename()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(FileReader::sanitize_filename(input), expected);
}

QTEST_GUILESS_MAIN(TestFileReader)
#include "test_file_reader.moc"
