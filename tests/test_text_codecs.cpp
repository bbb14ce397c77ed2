/*
 * Checks how bytes of unknown encoding become text, on three levels: a single strict codec, the
 * choice between GB 18030 and Big5, and the plain-text reader on fixture files. Each level has a
 * table and a short body that runs once per row. The levels build on each other: the reader tries
 * encodings in turn, so a codec that accepted foreign bytes would end the search too early and
 * give garbage. The tests share no state and can run in any order.
 */
#include "base/text_codecs.h"
#include "reader/file_reader.h"

#include <QtTest>

using text_codecs::Codec;

// Lets a Codec be stored in a QVariant, which the QTest columns and QFETCH rely on. The macro has
// to stand at global scope, outside the class.
Q_DECLARE_METATYPE(Codec)

// Strict decoding: the plain-text reader relies on a wrong guess failing, not on garbage text.
class TestTextCodecs : public QObject
{
    Q_OBJECT

private slots:
    void decode_strict_data();
    void decode_strict();
    void gb18030_or_big5_data();
    void gb18030_or_big5();
    void text_files_data();
    void text_files();
};

void TestTextCodecs::decode_strict_data()
{
    QTest::addColumn<Codec>("codec");
    QTest::addColumn<QByteArray>("bytes");
    // True where the bytes are the start of a longer text, broken off at an arbitrary place. An
    // unfinished character at the end is then dropped and the rest accepted; without the cut it
    // makes the whole input invalid.
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expected");

    const auto hex = [](const char* text) { return QByteArray::fromHex(text); };
    QTest::newRow("utf8 chinese") << Codec::Utf8 << hex("e4b8ade69687") << false << true << QStringLiteral("中文");
    QTest::newRow("utf8 astral") << Codec::Utf8 << hex("f09f9880") << false << true << QStringLiteral("😀");
    // UTF-8 permits only the shortest form of a character. C0 AF carries the bits of U+002F, the
    // slash, which must be the single byte 2F.
    QTest::newRow("utf8 overlong slash") << Codec::Utf8 << hex("c0af") << false << false << QString();
    QTest::newRow("utf8 overlong 3 bytes") << Codec::Utf8 << hex("e080af") << false << false << QString();
    // ED A0 80 works out to U+D800, half of a UTF-16 pair and no character of its own.
    QTest::newRow("utf8 surrogate") << Codec::Utf8 << hex("eda080") << false << false << QString();
    // F4 90 80 80 works out to 0x100000 + 0x10000 = U+110000, one past the end of Unicode.
    QTest::newRow("utf8 above U+10FFFF") << Codec::Utf8 << hex("f4908080") << false << false << QString();
    QTest::newRow("utf8 truncated") << Codec::Utf8 << hex("61e4b8") << false << false << QString();
    // 61 is "a", and E4 B8 are the first two bytes of a three-byte character. The same bytes fail
    // in the row above and give "a" here.
    QTest::newRow("utf8 truncated at a cut") << Codec::Utf8 << hex("61e4b8") << true << true << QStringLiteral("a");
    // A cut excuses a character that is unfinished, not a byte that is wrong: FF does not occur in
    // UTF-8, and 80 in the next row cannot begin a character.
    QTest::newRow("utf8 bad byte before a cut") << Codec::Utf8 << hex("61ff") << true << false << QString();
    QTest::newRow("utf8 lone continuation") << Codec::Utf8 << hex("80") << true << false << QString();

    QTest::newRow("gbk chinese") << Codec::Gbk << hex("d6d0cec4") << false << true << QStringLiteral("中文");
    QTest::newRow("gbk extension 8140") << Codec::Gbk << hex("8140") << false << true << QStringLiteral("丂");
    // Windows code page 936 reads 80 as the euro sign. Here it has to fail, alone as well as
    // before ASCII.
    QTest::newRow("gbk 0x80 alone") << Codec::Gbk << hex("80") << false << false << QString();
    QTest::newRow("gbk 0x80 before ascii") << Codec::Gbk << hex("8041") << false << false << QString();
    QTest::newRow("gbk FF FF") << Codec::Gbk << hex("ffff") << false << false << QString();
    // AAA1 lies in an area kept for user-defined characters, which has no standard meaning and so
    // counts as undecodable.
    QTest::newRow("gbk user-defined AAA1") << Codec::Gbk << hex("aaa1") << false << false << QString();
    QTest::newRow("gbk lead byte last") << Codec::Gbk << hex("41d6") << false << false << QString();
    QTest::newRow("gbk lead byte at a cut") << Codec::Gbk << hex("41d6") << true << true << QStringLiteral("A");

    QTest::newRow("gb2312 chinese") << Codec::Gb2312 << hex("d6d0cec4") << false << true << QStringLiteral("中文");
    // GB 2312 pairs use bytes from A1 upwards, so the 8140 that GBK accepts above is refused. A2A1
    // in the next row lies in that byte range but has no character in GB 2312.
    QTest::newRow("gb2312 rejects GBK-only 8140") << Codec::Gb2312 << hex("8140") << false << false << QString();
    QTest::newRow("gb2312 rejects GBK-only A2A1") << Codec::Gb2312 << hex("a2a1") << false << false << QString();
    QTest::newRow("gb2312 A3A7 full-width apostrophe")
        << Codec::Gb2312 << hex("a3a7") << false << true << QString(QChar(0xFF07));
    QTest::newRow("gb2312 0x80 alone") << Codec::Gb2312 << hex("80") << false << false << QString();

    QTest::newRow("gb18030 two bytes that GBK leaves unassigned")
        << Codec::Gb18030 << hex("fe9f") << false << true << QString(QChar(0x4DAE));
    // Four-byte codes from 90308130 on count up from U+10000: (95-90)*12600 + (32-30)*1260 +
    // (82-81)*10 + (36-30), with the differences taken in hex, is 65536, which gives U+20000.
    QTest::newRow("gb18030 plane 2") << Codec::Gb18030 << hex("95328236") << false << true
                                     << QString::fromUcs4(U"\U00020000", 1);
    QTest::newRow("gb18030 two-byte as gbk")
        << Codec::Gb18030 << hex("d6d0cec4") << false << true << QStringLiteral("中文");
    // 41 is "A", and 82 34 is the first half of a four-byte code. As with UTF-8, it is an error
    // here and dropped at a cut in the next row.
    QTest::newRow("gb18030 four bytes cut") << Codec::Gb18030 << hex("418234") << false << false << QString();
    QTest::newRow("gb18030 four bytes at a cut")
        << Codec::Gb18030 << hex("418234") << true << true << QStringLiteral("A");
    QTest::newRow("gb18030 0x80 alone") << Codec::Gb18030 << hex("80") << false << false << QString();
    QTest::newRow("gb18030 0xFF") << Codec::Gb18030 << hex("ff41") << false << false << QString();
    QTest::newRow("gb18030 user-defined area") << Codec::Gb18030 << hex("aaa1") << false << false << QString();
    QTest::newRow("big5 traditional") << Codec::Big5 << hex("a4a4a4e5") << false << true << QStringLiteral("中文");
    // A Big5 second byte lies in 40 to 7E or A1 to FE, so 20 cannot follow A4.
    QTest::newRow("big5 invalid trail") << Codec::Big5 << hex("a420") << false << false << QString();
    QTest::newRow("big5 user-defined area") << Codec::Big5 << hex("fa40") << false << false << QString();

    // ISO 8859-1 gives each byte the code point of the same number, so it has no invalid input.
    QTest::newRow("latin1 every byte") << Codec::Latin1 << hex("80ff41") << false << true
                                       << QString(QChar(0x80)) + QChar(0xFF) + QLatin1Char('A');
}

void TestTextCodecs::decode_strict()
{
    QFETCH(Codec, codec);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, cut);
    QFETCH(bool, valid);
    QFETCH(QString, expected);

    const std::optional<QString> decoded = text_codecs::decode_strict(codec, bytes, cut);
    QCOMPARE(decoded.has_value(), valid);
    // A refused input has no text, so there is nothing to dereference or compare.
    if (valid)
        QCOMPARE(*decoded, expected);
}

// Bytes both decode: ICU's detector decides, GB 18030 when it prefers neither.
void TestTextCodecs::gb18030_or_big5_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // empty: neither decodes

    const QString traditional = QStringLiteral("臺北市政府教育局一一三學年度工作計畫報告書，各級學校應依本計畫辦理。");
    const QString simplified = QStringLiteral("关于刘䶮同志的报告，各部门应依本计划办理相关工作。");
    // The sentences are encoded here and not written as hex, so the expected text and the bytes
    // cannot drift apart.
    QTest::newRow("big5 sentence") << text_codecs::encode_lenient(Codec::Big5, traditional) << traditional;
    QTest::newRow("gb18030 sentence") << text_codecs::encode_lenient(Codec::Gb18030, simplified) << simplified;
    // 32 is no Big5 second byte, which leaves GB 18030.
    QTest::newRow("gb18030 only") << QByteArray::fromHex("95328236") << QString::fromUcs4(U"\U00020000", 1);
    // A140 is the ideographic space in Big5. In GB 18030 it falls into a user-defined area, which
    // strict decoding refuses.
    QTest::newRow("big5 only") << QByteArray::fromHex("a140") << QString(QChar(0x3000));
    QTest::newRow("neither") << QByteArray::fromHex("ff80") << QString();
}

void TestTextCodecs::gb18030_or_big5()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const std::optional<QString> decoded = text_codecs::decode_gb18030_or_big5(bytes);
    // A failed decode turns into an empty string here and so matches the row "neither".
    QCOMPARE(decoded.value_or(QString()), expected);
}

// The text reader's order: UTF-8, GBK, GB 2312, then GB 18030 or Big5, then ISO 8859-1.
void TestTextCodecs::text_files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");

    QTest::newRow("gb18030 with four-byte characters")
        << "gb18030_four_byte.txt" << QString::fromUtf8("关于刘䶮同志与\U00020000\U0002A6A5字库建设的报告");
    QTest::newRow("big5") << "big5.txt" << QStringLiteral("臺北市政府教育局一一三學年度工作計畫報告書");
    // ISO 8859-1 accepts any bytes, so it has to come last: tried earlier, it would claim the GB
    // 18030 and Big5 files too.
    QTest::newRow("latin-1 stays the last resort") << "latin1.txt" << QString::fromUtf8("Résumé ÿ des activités");
}

void TestTextCodecs::text_files()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    const QString path = QStringLiteral(TEST_DATA_DIR "/text/") + file;
    // The first-line reader and the candidate reader must agree on the first line, so both are
    // held to the same text.
    QCOMPARE(FileReader::_read_txt_first_line(path).value_or(QString()), line);
    const TitleCandidates candidates = FileReader::_read_txt_title_candidates(path);
    // first() needs a list that is not empty.
    QVERIFY(!candidates.lines.isEmpty());
    QCOMPARE(candidates.lines.first().text, line);
}

QTEST_GUILESS_MAIN(TestTextCodecs)
#include "test_text_codecs.moc"
