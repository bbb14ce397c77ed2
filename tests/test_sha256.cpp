// The hardware SHA-256 path against Qt's implementation: block boundaries, the padding's two-block
// case, and data fed in pieces that straddle blocks.
#include "worker/sha256.h"

#include <QCryptographicHash>
#include <QtTest>

// The published digests hold both engines to the standard; the comparison with Qt then covers the
// sizes and ways of feeding where block handling can go wrong.
class TestSha256 : public QObject
{
    Q_OBJECT

private slots:
    void known_digest();
    void same_digest_as_qt_data();
    void same_digest_as_qt();
};

namespace {

// An xorshift sequence from a fixed start, so a row gets the same bytes in every run. The start
// must not be 0, which would yield zeros for ever.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

} // namespace

void TestSha256::known_digest()
{
    // FIPS 180-2, appendix B.1 and B.2.
    for (const Sha256::Engine engine : {Sha256::Engine::Fastest, Sha256::Engine::Portable}) {
        // Naming the engine keeps this test useful where the comparison with Qt is skipped.
        Sha256 abc(engine);
        abc.add(QByteArrayLiteral("abc"));
        QCOMPARE(abc.result().toHex(),
                 QByteArrayLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        Sha256 two_blocks(engine);
        two_blocks.add(QByteArrayLiteral("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
        QCOMPARE(two_blocks.result().toHex(),
                 QByteArrayLiteral("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"));
    }
}

void TestSha256::same_digest_as_qt_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("piece"); // bytes added per call; 0: all at once

    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one byte") << 1 << 0;
    // Padding adds at least one byte and an 8-byte length: 55 + 9 = 64 just fills the block, while
    // 56 + 9 = 65 spills into a second.
    QTest::newRow("55: padding fits the block") << 55 << 0;
    QTest::newRow("56: padding needs a second block") << 56 << 0;
    QTest::newRow("63") << 63 << 0;
    QTest::newRow("64: one whole block") << 64 << 0;
    QTest::newRow("65") << 65 << 0;
    QTest::newRow("a small document") << 2077 << 0;
    QTest::newRow("byte by byte") << 200 << 1;
    QTest::newRow("pieces of 7 straddle blocks") << 1000 << 7;
    QTest::newRow("pieces of 64 from an offset") << 1000 << 64;
    QTest::newRow("pieces of 100") << 65537 << 100;
    // 393221 bytes, added as 3, then 262144, then the remaining 131074.
    QTest::newRow("a chunk and a half of the copy") << 3 * 128 * 1024 + 5 << 256 * 1024;
}

void TestSha256::same_digest_as_qt()
{
    if (!Sha256::accelerated())
        QSKIP("this processor has no SHA instructions: the fastest engine is Qt's own");
    QFETCH(int, size);
    QFETCH(int, piece);
    const QByteArray data = pattern(size);
    Sha256 hash;
    if (piece == 0) {
        hash.add(data);
    } else {
        // An uneven first piece, so later ones start in the middle of a block.
        int offset = qMin(size, 3);
        hash.add(data.constData(), offset);
        // For 1000 bytes in pieces of 7 the calls start at 3, 10, 17 and so on; qMin() cuts the
        // last to the 3 bytes left.
        for (; offset < size; offset += piece)
            hash.add(data.constData() + offset, qMin(piece, size - offset));
    }
    QCOMPARE(hash.result().toHex(), QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QTEST_APPLESS_MAIN(TestSha256)
#include "test_sha256.moc"
