/*
 * Table-driven Qt Test cases for the conversions that drop what they cannot map, plus a strict
 * Latin-1 encoder that refuses instead. Each _data slot fills the table for the slot of the same
 * name, which makes one call per row and compares the complete result. The decoding rows mostly
 * check how far the reader skips after a bad byte, since skipping too much would swallow good
 * text. Decoding by encoding name returns an optional, so an unknown name differs from empty text.
 */
#include "base/text_codecs.h"

#include <QtTest>

using text_codecs::Codec;

Q_DECLARE_METATYPE(Codec)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Lets rows show bytes in spaced groups: "41 80 42" becomes the three bytes 41, 80 and 42.
QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

} // namespace

class TestTextCodecsLenient : public QObject
{
    Q_OBJECT

private slots:
    void decode_lenient_data();
    void decode_lenient();
    void encode_lenient_data();
    void encode_lenient();
    void encode_latin1_strict();
    void decode_by_name_lenient_data();
    void decode_by_name_lenient();
};

void TestTextCodecsLenient::decode_lenient_data()
{
    QTest::addColumn<Codec>("codec");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // UTF-8: each maximal ill-formed subsequence goes, and nothing after it.
    QTest::newRow("utf8 80 alone") << Codec::Utf8 << hex("80") << QString();
    QTest::newRow("utf8 FF FF") << Codec::Utf8 << hex("FF FF") << QString();
    QTest::newRow("utf8 stray continuation") << Codec::Utf8 << hex("41 80 42") << QStringLiteral("AB");
    QTest::newRow("utf8 truncated three-byte at end") << Codec::Utf8 << hex("41 E4 B8") << QStringLiteral("A");
    // 41 cannot continue E4 B8, so the two bytes go and 41 is read afresh as "A". Skipping three
    // bytes by the lead's promised length would lose it.
    QTest::newRow("utf8 truncated three-byte before ascii") << Codec::Utf8 << hex("E4 B8 41") << QStringLiteral("A");
    QTest::newRow("utf8 truncated four-byte before ascii") << Codec::Utf8 << hex("F1 80 80 41") << QStringLiteral("A");
    // F0 9F 98 still lacks its fourth byte when E4 arrives. E4 begins a new character, so E4 B8 AD
    // must survive as U+4E2D.
    QTest::newRow("utf8 truncated four-byte before lead")
        << Codec::Utf8 << hex("F0 9F 98 E4 B8 AD") << QStringLiteral("中");
    QTest::newRow("utf8 overlong C0 AF") << Codec::Utf8 << hex("C0 AF 41") << QStringLiteral("A");
    QTest::newRow("utf8 overlong E0 80 80") << Codec::Utf8 << hex("E0 80 80 41") << QStringLiteral("A");
    // After ED only 80 to 9F may follow, so A0 already breaks the sequence, and A0 and 80 are then
    // stray bytes themselves. All three go and "A" stays.
    QTest::newRow("utf8 surrogate ED A0 80") << Codec::Utf8 << hex("ED A0 80 41") << QStringLiteral("A");
    QTest::newRow("utf8 above U+10FFFF") << Codec::Utf8 << hex("F4 90 80 80 41") << QStringLiteral("A");
    QTest::newRow("utf8 valid") << Codec::Utf8 << hex("E4 B8 AD F0 9F 98 80") << QStringLiteral("中\U0001F600");

    // GBK: an invalid pair loses only its first byte; a high byte that stands last goes.
    QTest::newRow("gbk 80 alone") << Codec::Gbk << hex("80") << QString();
    // 80 goes alone, which keeps D6 D0 together. Dropping 80 D6 as a pair would leave D0 stranded.
    QTest::newRow("gbk 80 before a character") << Codec::Gbk << hex("80 D6 D0") << QStringLiteral("中");
    QTest::newRow("gbk 80 before ascii") << Codec::Gbk << hex("80 41") << QStringLiteral("A");
    QTest::newRow("gbk FF FF") << Codec::Gbk << hex("FF FF") << QString();
    QTest::newRow("gbk trailing high byte") << Codec::Gbk << hex("41 D6") << QStringLiteral("A");
    // 30 lies below 40, the lowest GBK trail byte, so D6 is dropped and 30 is read again as "0".
    QTest::newRow("gbk pair with ascii trail") << Codec::Gbk << hex("D6 30") << QStringLiteral("0");
    // GB18030 reads these four bytes as one character. GBK has no such form: each 81 is dropped
    // and each 30 stays, giving "00".
    QTest::newRow("gbk gb18030 four-byte form") << Codec::Gbk << hex("81 30 81 30") << QStringLiteral("00");
    // AA goes first, then A1 41 is tried as a pair and fails too, so A1 goes and "A" is left.
    QTest::newRow("gbk user-defined area") << Codec::Gbk << hex("AA A1 41") << QStringLiteral("A");
    QTest::newRow("gbk user-defined FE FE") << Codec::Gbk << hex("FE FE") << QString();
    QTest::newRow("gbk ideographic space") << Codec::Gbk << hex("A1 A1") << QStringLiteral("\u3000");
    QTest::newRow("gbk extension") << Codec::Gbk << hex("81 40 A2 A1") << QStringLiteral("\u4E02\u2170");
    // Each E3 80 80 gives the pair E3 80, which is U+9286, and a lone 80 that is dropped. Three
    // rounds make three characters.
    QTest::newRow("gbk utf8 of three U+3000")
        << Codec::Gbk << hex("E3 80 80 E3 80 80 E3 80 80") << QStringLiteral("\u9286\u9286\u9286");

    // GB 2312 (EUC-CN): only its own pairs, none of GBK's additions.
    QTest::newRow("gb2312 80 alone") << Codec::Gb2312 << hex("80") << QString();
    QTest::newRow("gb2312 FF FF") << Codec::Gb2312 << hex("FF FF") << QString();
    QTest::newRow("gb2312 valid") << Codec::Gb2312 << hex("D6 D0 CE C4") << QStringLiteral("中文");
    QTest::newRow("gb2312 trailing high byte") << Codec::Gb2312 << hex("D6 D0 D6") << QStringLiteral("中");
    // 81 is no GB 2312 lead byte, so it goes, and 40 is read as "@".
    QTest::newRow("gb2312 gbk-only pair") << Codec::Gb2312 << hex("81 40") << QStringLiteral("@");
    QTest::newRow("gb2312 gbk-only roman numeral") << Codec::Gb2312 << hex("A2 A1 41") << QStringLiteral("A");
    QTest::newRow("gb2312 80 before a character") << Codec::Gb2312 << hex("80 D6 D0") << QStringLiteral("中");

    QTest::newRow("latin1 keeps every byte") << Codec::Latin1 << hex("80 FF 41") << QStringLiteral("\u0080\u00FFA");
    // A NUL is an ordinary character here and must not end the text: three bytes in, three
    // characters out.
    QTest::newRow("latin1 keeps what follows a NUL")
        << Codec::Latin1 << hex("41 00 42") << (QStringLiteral("A") + QChar(0) + QStringLiteral("B"));
}

void TestTextCodecsLenient::decode_lenient()
{
    QFETCH(Codec, codec);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(text_codecs::decode_lenient(codec, bytes), expected);
}

void TestTextCodecsLenient::encode_lenient_data()
{
    QTest::addColumn<Codec>("codec");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // The unpaired D800 is followed by "A", so it has no UTF-8 form and goes. U+1F600, itself two
    // QChars, must be joined into one four-byte sequence.
    QTest::newRow("utf8 drops a lone surrogate")
        << Codec::Utf8 << (QChar(0xD800) + QStringLiteral("A\U0001F600")) << hex("41 F0 9F 98 80");
    QTest::newRow("latin1 drops above U+00FF") << Codec::Latin1 << QStringLiteral("A中é") << hex("41 E9");
    QTest::newRow("gbk drops what it lacks")
        << Codec::Gbk << QStringLiteral("A中\U0001F600丂") << hex("41 D6 D0 81 40");
    // U+4E02 and U+2170 have GBK codes (81 40 and A2 A1) but none in GB 2312, so only "A" and D6
    // D0 come out.
    QTest::newRow("gb2312 drops gbk-only characters")
        << Codec::Gb2312 << QStringLiteral("A丂中\u2170") << hex("41 D6 D0");
}

void TestTextCodecsLenient::encode_lenient()
{
    QFETCH(Codec, codec);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(text_codecs::encode_lenient(codec, text), expected);
}

void TestTextCodecsLenient::encode_latin1_strict()
{
    QCOMPARE(text_codecs::encode_latin1_strict(QStringLiteral("Aé\u00FF")), std::optional<QByteArray>(hex("41 E9 FF")));
    // U+0100 is the first code point past one byte. It voids the entire result, with no bytes
    // returned for the "Aé" before it.
    QCOMPARE(text_codecs::encode_latin1_strict(QStringLiteral("Aé\u0100")), std::nullopt);
}

void TestTextCodecsLenient::decode_by_name_lenient_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");
    // An empty optional stands for a name that gives no decoder; an engaged one holds the text,
    // which may have lost invalid bytes.
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("GB18030") << QByteArray("GB18030") << hex("D6 D0 CE C4")
                             << std::optional<QString>(QStringLiteral("中文"));
    QTest::newRow("UTF-8 drops invalid") << QByteArray("UTF-8") << hex("41 80 42")
                                         << std::optional<QString>(QStringLiteral("AB"));
    QTest::newRow("Big5") << QByteArray("Big5") << hex("A4 A4 A4 E5") << std::optional<QString>(QStringLiteral("中文"));
    QTest::newRow("unknown name") << QByteArray("no-such-encoding") << hex("41") << std::optional<QString>();
    // A null name must give no value, not fall back to some default encoding.
    QTest::newRow("no name") << QByteArray() << hex("41") << std::optional<QString>();
}

void TestTextCodecsLenient::decode_by_name_lenient()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(text_codecs::decode_by_name_lenient(name, bytes), expected);
}

QTEST_GUILESS_MAIN(TestTextCodecsLenient)
#include "test_text_codecs_lenient.moc"
