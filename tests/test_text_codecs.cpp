/*
 * Table-driven Qt Test cases for strict decoding: a row gives a codec, raw bytes, a cut flag, and
 * either the text to expect or a failure. QtTest pairs the data slot with the test slot through
 * the _data suffix and runs the test once per row. The rows pit well-formed input against
 * malformed, truncated and out-of-repertoire bytes, because strict decoding must return no value
 * instead of partial text.
 */
#include "base/text_codecs.h"

#include <QtTest>

using text_codecs::Codec;

// QVariant can carry a Codec only after this, and addColumn and QFETCH pass table cells through
// QVariant. It has to stand at global scope, before the first use.
Q_DECLARE_METATYPE(Codec)

// Strict decoding: the plain-text reader relies on a wrong guess failing, not on garbage text.
class TestTextCodecs : public QObject
{
    Q_OBJECT

private slots:
    void decode_strict_data();
    void decode_strict();
};

void TestTextCodecs::decode_strict_data()
{
    QTest::addColumn<Codec>("codec");
    QTest::addColumn<QByteArray>("bytes");
    // A true cut says the bytes were split at an arbitrary point, so an unfinished last character
    // is left off. 61 E4 B8 gives "a" with it and no value without it.
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expected");

    const auto hex = [](const char* text) { return QByteArray::fromHex(text); };
    QTest::newRow("utf8 chinese") << Codec::Utf8 << hex("e4b8ade69687") << false << true << QStringLiteral("中文");
    QTest::newRow("utf8 astral") << Codec::Utf8 << hex("f09f9880") << false << true << QStringLiteral("😀");
    // C0 AF would unpack to U+002F, which has to be the single byte 2F.
    QTest::newRow("utf8 overlong slash") << Codec::Utf8 << hex("c0af") << false << false << QString();
    QTest::newRow("utf8 overlong 3 bytes") << Codec::Utf8 << hex("e080af") << false << false << QString();
    // ED A0 80 would be U+D800, a surrogate half; in the next row F4 90 80 80 would be U+110000.
    QTest::newRow("utf8 surrogate") << Codec::Utf8 << hex("eda080") << false << false << QString();
    QTest::newRow("utf8 above U+10FFFF") << Codec::Utf8 << hex("f4908080") << false << false << QString();
    QTest::newRow("utf8 truncated") << Codec::Utf8 << hex("61e4b8") << false << false << QString();
    QTest::newRow("utf8 truncated at a cut") << Codec::Utf8 << hex("61e4b8") << true << true << QStringLiteral("a");
    // The cut flag excuses only the start of a possible character. FF cannot begin one, so this
    // still fails.
    QTest::newRow("utf8 bad byte before a cut") << Codec::Utf8 << hex("61ff") << true << false << QString();
    QTest::newRow("utf8 lone continuation") << Codec::Utf8 << hex("80") << true << false << QString();

    QTest::newRow("gbk chinese") << Codec::Gbk << hex("d6d0cec4") << false << true << QStringLiteral("中文");
    QTest::newRow("gbk extension 8140") << Codec::Gbk << hex("8140") << false << true << QStringLiteral("丂");
    QTest::newRow("gbk 0x80 alone") << Codec::Gbk << hex("80") << false << false << QString();
    QTest::newRow("gbk 0x80 before ascii") << Codec::Gbk << hex("8041") << false << false << QString();
    QTest::newRow("gbk FF FF") << Codec::Gbk << hex("ffff") << false << false << QString();
    QTest::newRow("gbk user-defined AAA1") << Codec::Gbk << hex("aaa1") << false << false << QString();
    QTest::newRow("gbk lead byte last") << Codec::Gbk << hex("41d6") << false << false << QString();
    QTest::newRow("gbk lead byte at a cut") << Codec::Gbk << hex("41d6") << true << true << QStringLiteral("A");

    QTest::newRow("gb2312 chinese") << Codec::Gb2312 << hex("d6d0cec4") << false << true << QStringLiteral("中文");
    QTest::newRow("gb2312 rejects GBK-only 8140") << Codec::Gb2312 << hex("8140") << false << false << QString();
    // A2 A1 is U+2170 in GBK, a position GB 2312 leaves empty.
    QTest::newRow("gb2312 rejects GBK-only A2A1") << Codec::Gb2312 << hex("a2a1") << false << false << QString();
    QTest::newRow("gb2312 A3A7 full-width apostrophe")
        << Codec::Gb2312 << hex("a3a7") << false << true << QString(QChar(0xFF07));
    QTest::newRow("gb2312 0x80 alone") << Codec::Gb2312 << hex("80") << false << false << QString();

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
    // An empty optional must not be dereferenced. A mismatch in the QCOMPARE above returns from
    // the slot, so decoded holds a value here.
    if (valid)
        QCOMPARE(*decoded, expected);
}

QTEST_GUILESS_MAIN(TestTextCodecs)
#include "test_text_codecs.moc"
