// The compound-file reader on files written here in every layout it must read (both sector sizes,
// mini and regular streams, scattered chains, an allocation table that needs DIFAT sectors), read
// by every backend of the build, and on damaged and hostile variants of them.
#include "reader/word/compound_file.h"
#include "reader/word/compound_storage.h"

#include <QMap>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>

namespace {

// These mark special entries in the allocation tables; an ordinary entry holds the number of the
// next sector in its chain. NOSTREAM has the same value as FREESECT but is used for the sibling
// and child links of directory entries.
constexpr quint32 ENDOFCHAIN = 0xFFFFFFFE;
constexpr quint32 FREESECT = 0xFFFFFFFF;
constexpr quint32 FATSECT = 0xFFFFFFFD;
constexpr quint32 DIFSECT = 0xFFFFFFFC;
constexpr quint32 NOSTREAM = 0xFFFFFFFF;

// Writes into bytes that must already exist: nothing here grows the array or checks the range, so
// callers size it first. The non-const data() detaches a shared array, which is what lets the
// tests patch a copy while the original keeps its contents.
void put16(QByteArray& b, qint64 at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, qint64 at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
quint32 get32(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// A linear congruential generator whose state wraps at 32 bits. The top byte is taken because the
// low bits of such a generator repeat after short periods. The same size and seed give the same
// bytes again, so expected contents can be rebuilt instead of stored.
QByteArray pseudo_random_bytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 24);
    }
    return bytes;
}

struct Layout
{
    // The sector size as a power of two: 9 gives 512 bytes, 12 gives 4096. The writer also picks
    // the header's version from it.
    int sector_shift = 9;
    QMap<QString, QByteArray> streams; // top-level streams
    int min_fat_sectors = 0; // pads the allocation table, so it needs DIFAT sectors beyond 109
    bool interleave = false; // regular streams take turns at the sectors, so no chain is contiguous
};

// A compound file as a writer following the format would lay it out, with what a test needs to
// damage it.
struct Written
{
    QByteArray bytes;
    int sector_bytes = 0;
    // In table order: element n is the sector holding the entries from n * per_sector on.
    // fat_entry_at depends on that order.
    QVector<quint32> fat_sectors;
    QVector<quint32> difat_sectors;
    QMap<QString, qint64> entry_at; // directory entry offsets by stream name
    // The header fills one whole sector ahead of sector 0, hence the + 1: with 512-byte sectors,
    // sector 0 starts at byte 512 and sector 3 at byte 2048.
    qint64 sector_at(quint32 sector) const { return (qint64(sector) + 1) * sector_bytes; }
    // The file offset of the table entry that says what follows the given sector. With 512-byte
    // sectors a table sector holds 128 entries, so the entry of sector 130 is in fat_sectors[1], 8
    // bytes in.
    qint64 fat_entry_at(quint32 sector) const
    {
        const int per_sector = sector_bytes / 4;
        return sector_at(fat_sectors[static_cast<int>(sector) / per_sector]) + 4 * (sector % per_sector);
    }
    // Reads the start sector field, 116 bytes into the directory entry. For a small stream the
    // result is a mini sector number, not a sector of the file. The name must be one of the
    // layout's streams, since a name missing from the map gives offset 0, which is in the header.
    quint32 start_of(const QString& name) const { return get32(bytes, entry_at[name] + 116); }
};

// Sectors are numbered in the order they are allocated: regular streams, mini stream, mini table,
// directory, and last the allocation table and its DIFAT sectors. The table comes late because its
// size depends on how many sectors everything else took, and the header is built at the end
// because it points at the rest.
Written write_compound_file(const Layout& layout)
{
    Written out;
    const int ss = 1 << layout.sector_shift;
    out.sector_bytes = ss;
    QVector<QByteArray> sectors; // contents, by sector number
    QVector<quint32> fat;
    // Links every sector to the one after it and ends the last: the chain 3, 5, 7 gives fat[3] =
    // 5, fat[5] = 7 and fat[7] = ENDOFCHAIN. An empty chain changes nothing.
    auto chain_of = [&](const QVector<quint32>& chain) {
        for (int i = 0; i < chain.size(); ++i)
            fat[static_cast<int>(chain[i])] = i + 1 < chain.size() ? chain[i + 1] : ENDOFCHAIN;
    };
    // Adds to sectors and fat together, so an index means the same sector in both. The content is
    // padded with zeros to a full sector but not cut, so it must not exceed one. The entry stays
    // FREESECT until chain_of or the table marking below sets it.
    auto allocate = [&](const QByteArray& content) {
        sectors.append(content.leftJustified(ss, '\0'));
        fat.append(FREESECT);
        return static_cast<quint32>(sectors.size() - 1);
    };
    // Takes consecutive sector numbers, one per started sector of data. Empty data gives an empty
    // chain, which the callers below turn into ENDOFCHAIN where a start sector is wanted.
    auto allocate_all = [&](const QByteArray& data) {
        QVector<quint32> chain;
        for (int at = 0; at < data.size(); at += ss)
            chain << allocate(data.mid(at, ss));
        chain_of(chain);
        return chain;
    };

    // Names sorted as the format's tree orders them: shorter first, then by upper case.
    QStringList names = layout.streams.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a.toUpper() < b.toUpper();
    });

    // Small streams go into the mini stream, 64 bytes a mini sector.
    QByteArray mini_stream;
    QVector<quint32> mini_fat;
    QMap<QString, quint32> start;
    for (const QString& name : names) {
        const QByteArray& data = layout.streams[name];
        // The limit must agree with the cutoff written at offset 56 of the header, by which a
        // reader decides where a stream lives. Empty streams belong to neither kind and get
        // ENDOFCHAIN as their start in the directory.
        if (data.size() >= 4096 || data.isEmpty())
            continue;
        // Mini sectors are numbered across the whole mini stream, so a stream starts where the
        // mini table ends so far. A stream of 300 bytes takes 5 mini sectors: four entries
        // pointing to the next, then ENDOFCHAIN, and 320 bytes of mini stream after padding.
        const auto first = static_cast<quint32>(mini_fat.size());
        const int count = (data.size() + 63) / 64;
        for (int i = 0; i < count; ++i)
            mini_fat << (i + 1 < count ? first + i + 1 : ENDOFCHAIN);
        mini_stream += data.leftJustified(count * 64, '\0');
        start[name] = first;
    }

    // Regular streams, one after the other or taking turns.
    QMap<QString, QVector<quint32>> chains;
    QStringList regular;
    for (const QString& name : names) {
        if (layout.streams[name].size() >= 4096)
            regular << name;
    }
    // Without interleaving, round 0 places every stream whole and the loop ends. With it, each
    // round gives one sector to every stream that still needs one: streams of 18 and 10 sectors
    // alternate for ten rounds, then the longer one continues alone. Once round reaches a stream's
    // count, from is no longer below to and nothing is allocated for it.
    for (int round = 0, more = 1; more; ++round) {
        more = 0;
        for (const QString& name : regular) {
            const QByteArray& data = layout.streams[name];
            const int count = (data.size() + ss - 1) / ss;
            const int from = layout.interleave ? round : 0;
            const int to = layout.interleave ? std::min(round + 1, count) : (round == 0 ? count : 0);
            for (int i = from; i < to; ++i)
                chains[name] << allocate(data.mid(i * ss, ss));
            more |= layout.interleave && round + 1 < count;
        }
    }
    for (const QString& name : regular) {
        chain_of(chains[name]);
        start[name] = chains[name].first();
    }

    // The mini stream is itself stored as a chain of ordinary sectors, and the root entry carries
    // its start and size. If no small stream exists the chain is empty.
    const QVector<quint32> mini_chain = allocate_all(mini_stream);
    QByteArray mini_fat_bytes;
    for (quint32 entry : mini_fat) {
        mini_fat_bytes.append(4, '\0');
        put32(mini_fat_bytes, mini_fat_bytes.size() - 4, entry);
    }
    const QVector<quint32> mini_fat_chain = allocate_all(mini_fat_bytes);

    // One 128-byte entry for the root at index 0, then one per stream in sorted order, so names[i]
    // is entry i + 1. The zero fill supplies the fields the lambda below leaves alone, among them
    // the upper half of the size at offset 124.
    QByteArray directory(128 * (names.size() + 1), '\0');
    auto entry
        = [&](int index, const QString& name, quint8 type, quint32 right, quint32 child, quint32 first, quint32 size) {
              const qint64 at = 128 * index;
              for (int i = 0; i < name.size(); ++i)
                  put16(directory, at + 2 * i, name.at(i).unicode());
              // The length is in bytes and counts the terminating zero, which the zero fill
              // provides: "1Table" gives 14. The name field ends at offset 64, so a name can have
              // at most 31 UTF-16 units.
              put16(directory, at + 64, static_cast<quint16>(2 * name.size() + 2));
              directory[static_cast<int>(at + 66)] = static_cast<char>(type);
              directory[static_cast<int>(at + 67)] = 1; // black
              put32(directory, at + 68, NOSTREAM);
              put32(directory, at + 72, right);
              put32(directory, at + 76, child);
              put32(directory, at + 116, first);
              put32(directory, at + 120, size);
          };
    // The root's child is entry 1, from which the right links reach all the streams. Its start and
    // size describe the mini stream, not data of its own.
    entry(0,
          QStringLiteral("Root Entry"),
          5,
          NOSTREAM,
          names.isEmpty() ? NOSTREAM : 1,
          mini_chain.isEmpty() ? ENDOFCHAIN : mini_chain.first(),
          static_cast<quint32>(mini_stream.size()));
    // Entry i + 1 links to entry i + 2 and the last one to NOSTREAM. As the names are sorted,
    // following only right links still respects the tree's order.
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray& data = layout.streams[names[i]];
        // A degenerate tree: every entry the right sibling of the one before.
        entry(i + 1,
              names[i],
              2,
              i + 1 < names.size() ? static_cast<quint32>(i + 2) : NOSTREAM,
              NOSTREAM,
              data.isEmpty() ? ENDOFCHAIN : start[names[i]],
              static_cast<quint32>(data.size()));
    }
    // Fills the last directory sector with unused entries whose links are NOSTREAM; a link left at
    // zero would name entry 0, the root. The loop ends because 128 divides both sector sizes.
    while (directory.size() % ss) {
        const qint64 at = directory.size();
        directory.append(128, '\0');
        put32(directory, at + 68, NOSTREAM);
        put32(directory, at + 72, NOSTREAM);
        put32(directory, at + 76, NOSTREAM);
    }
    const QVector<quint32> directory_chain = allocate_all(directory);

    // The allocation table covers every sector, its own and the DIFAT's included.
    const int per_sector = ss / 4;
    // The table must also describe its own sectors, so adding some can call for more; the counts
    // are recomputed until they stop changing. With 128 sectors of content and 128 entries per
    // table sector, the first pass asks for 1, the second sees 129 sectors and asks for 2, and the
    // third sees 130 and still needs 2.
    int fat_count = 0;
    int difat_count = 0;
    for (;;) {
        const int total = sectors.size() + fat_count + difat_count;
        const int need_fat = std::max((total + per_sector - 1) / per_sector, layout.min_fat_sectors);
        // The header lists 109 table sectors. A DIFAT sector lists per_sector - 1 more, its last
        // slot being the link to the next one. With 512-byte sectors and 240 table sectors, 131
        // are left over for 127 slots a sector, which makes 2.
        const int need_difat = need_fat > 109 ? (need_fat - 109 + per_sector - 2) / (per_sector - 1) : 0;
        if (need_fat == fat_count && need_difat == difat_count)
            break;
        fat_count = need_fat;
        difat_count = need_difat;
    }
    // Only the sector numbers are claimed here. The contents stay zero until the table is
    // complete, further down.
    for (int i = 0; i < fat_count; ++i)
        out.fat_sectors << allocate(QByteArray());
    for (int i = 0; i < difat_count; ++i)
        out.difat_sectors << allocate(QByteArray());
    fat.resize(fat_count * per_sector);
    // Entries past the last sector must say free: resize fills them with zeros, and a zero would
    // read as a link to sector 0.
    std::fill(fat.begin() + sectors.size(), fat.end(), FREESECT);
    for (quint32 s : out.fat_sectors)
        fat[static_cast<int>(s)] = FATSECT;
    for (quint32 s : out.difat_sectors)
        fat[static_cast<int>(s)] = DIFSECT;
    // Copies the finished table into its sectors, so it has to come after the chains are linked
    // and the FATSECT and DIFSECT marks are set.
    for (int i = 0; i < fat_count; ++i) {
        QByteArray& content = sectors[static_cast<int>(out.fat_sectors[i])];
        for (int k = 0; k < per_sector; ++k)
            put32(content, 4 * k, fat[i * per_sector + k]);
    }
    for (int d = 0; d < difat_count; ++d) {
        QByteArray& content = sectors[static_cast<int>(out.difat_sectors[d])];
        for (int k = 0; k < per_sector - 1; ++k) {
            // DIFAT sectors continue where the header's 109 slots stop. With 512-byte sectors the
            // first covers table sectors 109 to 235 and the second begins at 236.
            const int index = 109 + d * (per_sector - 1) + k;
            put32(content, 4 * k, index < fat_count ? out.fat_sectors[index] : FREESECT);
        }
        put32(content, ss - 4, d + 1 < difat_count ? out.difat_sectors[d + 1] : ENDOFCHAIN);
    }

    // The header is padded to a whole sector, also at 4096 bytes, because sector_at counts it as
    // one.
    QByteArray header(ss, '\0');
    header.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    put16(header, 24, 0x003E);
    put16(header, 26, layout.sector_shift == 12 ? 4 : 3);
    put16(header, 28, 0xFFFE);
    put16(header, 30, static_cast<quint16>(layout.sector_shift));
    put16(header, 32, 6);
    // The number of directory sectors is given with 4096-byte sectors only; version 3 files keep
    // zero here.
    put32(header, 40, layout.sector_shift == 12 ? static_cast<quint32>(directory_chain.size()) : 0);
    put32(header, 44, static_cast<quint32>(fat_count));
    put32(header, 48, directory_chain.first());
    put32(header, 56, 4096);
    put32(header, 60, mini_fat_chain.isEmpty() ? ENDOFCHAIN : mini_fat_chain.first());
    put32(header, 64, static_cast<quint32>(mini_fat_chain.size()));
    put32(header, 68, out.difat_sectors.isEmpty() ? ENDOFCHAIN : out.difat_sectors.first());
    put32(header, 72, static_cast<quint32>(difat_count));
    for (int i = 0; i < 109; ++i)
        put32(header, 76 + 4 * i, i < fat_count ? out.fat_sectors[i] : FREESECT);

    out.bytes = header;
    for (const QByteArray& content : sectors)
        out.bytes += content;
    // A flat offset is enough because allocate_all gave the directory consecutive sectors, even in
    // an interleaved layout.
    const qint64 directory_at = out.sector_at(directory_chain.first());
    for (int i = 0; i < names.size(); ++i)
        out.entry_at[names[i]] = directory_at + 128 * (i + 1);
    return out;
}

// Every call writes a new file, since the counter is static and goes into the name. An empty path
// reports a failed open or a short write. The file is closed when the function returns, before a
// reader opens it.
QString save(const QTemporaryDir& dir, const QByteArray& bytes)
{
    static int serial = 0;
    const QString path = dir.filePath(QStringLiteral("file%1.cfb").arg(++serial));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Streams of a layout with sizes around the sector and mini-sector sizes.
QMap<QString, QByteArray> streams_of(const QVector<int>& sizes)
{
    // Sizes are matched to these names by position, so a caller may pass at most five.
    static const QStringList names {QStringLiteral("WordDocument"),
                                    QStringLiteral("1Table"),
                                    QStringLiteral("Data"),
                                    QStringLiteral("\u0005SummaryInformation"),
                                    QStringLiteral("ObjectPool")};
    QMap<QString, QByteArray> streams;
    // Every stream has its own seed, so reading one stream's sectors in place of another's shows
    // up as different bytes.
    for (int i = 0; i < sizes.size(); ++i)
        streams.insert(names[i], pseudo_random_bytes(sizes[i], static_cast<quint32>(i + 1)));
    return streams;
}

QMap<QString, QByteArray> small_file_streams()
{
    // WordDocument has 5000 bytes, 1Table 300 and Data 9000. damaged_files calls this again for
    // the expected contents, and the numbers in several expected messages follow from these sizes.
    return streams_of({5000, 300, 9000});
}

// A file with two regular streams and one in the mini stream, sectors of 512 bytes.
Written small_file(int min_fat_sectors = 0)
{
    // Sorted by length, the names become Data as entry 1, 1Table as entry 2 and WordDocument as
    // entry 3. Data takes sector 0, WordDocument sector 1, and they alternate from there, so the
    // chain of WordDocument begins 1, 3, 5.
    Layout layout;
    layout.streams = small_file_streams();
    layout.interleave = true;
    layout.min_fat_sectors = min_fat_sectors;
    return write_compound_file(layout);
}

} // namespace

// Lets QTest store a Layout in a data column. The macro has to stand at global scope, after the
// type is complete.
Q_DECLARE_METATYPE(Layout)

class TestCompoundFile : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other test functions; if it fails, none of them runs, so save can count on
    // the directory.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void reads_streams_data();
    void reads_streams();
    void finds_streams_by_name();
    void damaged_files_data();
    void damaged_files();

private:
    QTemporaryDir m_dir;
};

void TestCompoundFile::reads_streams_data()
{
    QTest::addColumn<Layout>("layout");

    // The whole set of rows is repeated for both sector sizes, and the size in the row name keeps
    // the two apart.
    for (int shift : {9, 12}) {
        const QByteArray size = shift == 9 ? "512" : "4096";
        auto row = [&](const char* name, QVector<int> sizes, bool interleave = false, int min_fat = 0) {
            Layout layout;
            layout.sector_shift = shift;
            layout.streams = streams_of(sizes);
            layout.interleave = interleave;
            layout.min_fat_sectors = min_fat;
            QTest::addRow("%s, %s-byte sectors", name, size.constData()) << layout;
        };
        row("mini streams only", {3631, 64, 65, 1});
        // 4096 is the smallest size that is stored as a regular stream; the 100-byte stream keeps
        // the mini stream in use alongside.
        row("contiguous regular streams", {4096, 20000, 100});
        // Sizes one byte short of or beyond a multiple of both sector sizes, so the last sector is
        // almost full or holds a single byte.
        row("interleaved regular streams", {8191, 12289, 4097}, true);
        row("an empty stream", {0, 5000});
        row("allocation table beyond the header's 109 sectors", {6000, 700}, true, 120);
        // 1 << (shift - 2) is the number of table entries in a sector. The result is 240 table
        // sectors at 512 bytes and 1136 at 4096, which leaves 131 for 127 slots and 1027 for 1023,
        // so a second DIFAT sector is needed either way.
        row("two DIFAT sectors", {6000, 700}, false, 109 + (1 << (shift - 2)) + 3);
    }
}

// Every backend reads every stream whole and in pieces that cross sector boundaries.
void TestCompoundFile::reads_streams()
{
    QFETCH(Layout, layout);
    const QString path = save(m_dir, write_compound_file(layout).bytes);
    QVERIFY(!path.isEmpty());

    for (const word::CompoundBackend& backend : word::compound_backends()) {
        if (!backend.open)
            continue; // not part of this build
        QString error;
        const std::unique_ptr<word::CompoundStorage> storage = backend.open(path, error);
        QVERIFY2(storage, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(backend.name), error)));
        for (auto it = layout.streams.cbegin(); it != layout.streams.cend(); ++it) {
            const QString what = QStringLiteral("%1, %2").arg(QLatin1String(backend.name), it.key());
            const std::unique_ptr<word::CompoundStream> stream = storage->open_stream(it.key(), error);
            QVERIFY2(stream, qPrintable(what + QStringLiteral(": ") + error));
            // The size must be the one in the directory entry, without the padding of the last
            // sector.
            QCOMPARE(stream->size(), qint64(it.value().size()));
            QByteArray whole(it.value().size(), '\0');
            QVERIFY2(stream->read(0, whole.size(), whole.data(), error),
                     qPrintable(what + QStringLiteral(": ") + error));
            QVERIFY2(whole == it.value(), qPrintable(what));
            const int sector = 1 << layout.sector_shift;
            // Offset 61 lies just before the mini sector boundary at 64, sector - 3 just before a
            // sector boundary, and 2 * sector + 1 starts inside the third sector. Pieces are cut
            // at the end of the stream, and offsets at or past the end are skipped.
            for (int offset : {61, sector - 3, 2 * sector + 1}) {
                const int length = std::min(it.value().size() - offset, sector + 70);
                if (length <= 0)
                    continue;
                QByteArray piece(length, '\0');
                QVERIFY2(stream->read(offset, length, piece.data(), error), qPrintable(what + error));
                QVERIFY2(piece == it.value().mid(offset, length),
                         qPrintable(what + QStringLiteral(" at %1").arg(offset)));
            }
        }
    }
}

void TestCompoundFile::finds_streams_by_name()
{
    const Written written = small_file();
    word::CompoundFile file;
    QVERIFY2(file.open(save(m_dir, written.bytes)), qPrintable(file.error_string()));
    QString error;
    // Names compare without regard to case, as Windows' own reader does.
    const std::unique_ptr<word::CompoundStream> stream = file.open_stream(QStringLiteral("worddocument"), error);
    QVERIFY2(stream, qPrintable(error));
    QCOMPARE(stream->size(), qint64(5000));
    // Byte 4999 is the last of the stream, so a read of two bytes there passes the end by one. The
    // message is expected to use the name as asked for, not as the directory spells it.
    QByteArray byte(2, '\0');
    QVERIFY(!stream->read(4999, 2, byte.data(), error));
    QVERIFY2(error.contains(QStringLiteral("beyond the 5000 bytes of the worddocument stream")), qPrintable(error));

    // A null stream can mean absent or damaged, and the error text tells them apart. Presetting it
    // checks that open_stream clears it for an absent name.
    error = QStringLiteral("stale");
    QVERIFY(!file.open_stream(QStringLiteral("0Table"), error));
    QCOMPARE(error, QString()); // absent, not damaged
    QVERIFY(!file.open_stream(QStringLiteral("Root Entry"), error)); // the root is no child of itself
    QCOMPARE(error, QString());
}

void TestCompoundFile::damaged_files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("stream"); // the stream to open once the file opened
    QTest::addColumn<QString>("reason"); // empty: the stream reads as written

    const Written file = small_file();
    const QString word_document = QStringLiteral("WordDocument");
    // The first two sectors of WordDocument's chain, 1 and 3 in this layout. The rows below
    // redirect their table entries.
    const quint32 first = file.start_of(word_document);
    const quint32 second = get32(file.bytes, file.fat_entry_at(first));
    // Changes one 32-bit field in a copy, so each row differs from the sound file in that field
    // alone.
    auto patched32 = [&](qint64 at, quint32 value) {
        QByteArray bytes = file.bytes;
        put32(bytes, at, value);
        return bytes;
    };
    // An omitted stream means WordDocument. The reason is a part of the message, not the whole of
    // it.
    auto row = [&](const char* name, const QByteArray& bytes, const QString& reason, const QString& stream = {}) {
        QTest::newRow(name) << bytes << (stream.isEmpty() ? word_document : stream) << reason;
    };

    row("empty", QByteArray(), QStringLiteral("too short for a compound file"));
    row("plain text", QByteArray(600, 'x'), QStringLiteral("signature"));
    QByteArray odd_sectors = file.bytes;
    put16(odd_sectors, 30, 10);
    row("sectors of 1024 bytes", odd_sectors, QStringLiteral("unknown sector size (2^10)"));
    row("more table sectors than the file holds",
        patched32(44, 100000),
        QStringLiteral("names 100000 allocation-table sectors, but the file holds"));
    row("table sector beyond the file",
        patched32(76, 99999),
        QStringLiteral("allocation-table sector 99999 lies beyond the end of the file"));
    // The file ends with the mini table, the directory and the single allocation-table sector, and
    // the cut removes these three.
    row("truncated", file.bytes.left(file.bytes.size() - 3 * file.sector_bytes), QStringLiteral("beyond"));
    // Offset 48 of the header names the directory's first sector, whose table entry is made to
    // point at itself.
    row("directory chain loops",
        patched32(file.fat_entry_at(get32(file.bytes, 48)), get32(file.bytes, 48)),
        QStringLiteral("the directory loops back on itself"));
    QByteArray no_root = file.bytes;
    // The byte at offset 66 is the entry's type; entry 0 has to carry 5, the root type.
    no_root[static_cast<int>(file.sector_at(get32(file.bytes, 48)) + 66)] = 1;
    row("no root entry", no_root, QStringLiteral("does not start with a root entry"));

    row("stream chain loops",
        patched32(file.fat_entry_at(second), first),
        QStringLiteral("the WordDocument stream loops back on itself at sector %1").arg(first));
    // 5000 bytes need 10 sectors of 512, but the chain now stops after its first.
    row("stream chain ends early",
        patched32(file.fat_entry_at(first), ENDOFCHAIN),
        QStringLiteral("the WordDocument stream ends after 1 sectors, short of the 10 its size needs"));
    row("stream chain runs beyond the file",
        patched32(file.fat_entry_at(first), 0x00FFFFFF),
        QStringLiteral("runs to sector 16777215, beyond the end of the file"));
    row("stream larger than the file",
        patched32(file.entry_at[word_document] + 120, 0x7FFFFFFF),
        QStringLiteral("claims 2147483647 bytes, more than the file holds"));
    // The field belongs to the root entry, so a small stream has to be opened to make the reader
    // use it.
    row("mini stream larger than the file",
        patched32(file.sector_at(get32(file.bytes, 48)) + 120, 0x0FFFFFFF),
        QStringLiteral("the mini stream claims 268435455 bytes"),
        QStringLiteral("1Table"));
    // 4000 is still under the 4096 cutoff, so the stream stays in the mini stream, which holds the
    // 5 * 64 = 320 bytes of 1Table.
    row("small stream beyond the mini stream",
        patched32(file.entry_at[QStringLiteral("1Table")] + 120, 4000),
        QStringLiteral("claims 4000 bytes, more than the mini stream holds (320)"),
        QStringLiteral("1Table"));
    // Offset 60 names the first sector of the mini table. The second mini sector of 1Table is
    // linked back to the first, giving 0, 1, 0.
    row("mini chain loops",
        patched32(file.sector_at(get32(file.bytes, 60)) + 4 * (file.start_of(QStringLiteral("1Table")) + 1),
                  file.start_of(QStringLiteral("1Table"))),
        QStringLiteral("the 1Table stream loops back on itself"),
        QStringLiteral("1Table"));
    // WordDocument is entry 3, the last in the row of right siblings, and offset 72 is its right
    // link, so the walk becomes 1, 2, 3, 1. No entry is called Missing, so the search cannot end
    // at a match before it meets the bad link.
    row("directory tree loops",
        patched32(file.entry_at[QStringLiteral("WordDocument")] + 72, 1),
        QStringLiteral("the directory's tree loops back on itself at entry 1"),
        QStringLiteral("Missing"));
    // The directory has the root and three streams, four entries that exactly fill one 512-byte
    // sector.
    row("directory names an entry it lacks",
        patched32(file.entry_at[QStringLiteral("WordDocument")] + 72, 5000),
        QStringLiteral("the directory names entry 5000, but holds 4"),
        QStringLiteral("Missing"));

    // Too many table sectors for the header: the DIFAT chain must be followed, and must not loop.
    const Written big = small_file(240);
    QByteArray difat_loop = big.bytes;
    put32(difat_loop, big.sector_at(big.difat_sectors.first()) + big.sector_bytes - 4, big.difat_sectors.first());
    row("DIFAT chain loops", difat_loop, QStringLiteral("the allocation table's index loops back on itself"));
    QByteArray difat_beyond = big.bytes;
    put32(difat_beyond, 68, 0x00FFFFFF);
    row("DIFAT beyond the file", difat_beyond, QStringLiteral("index names sector 16777215"));

    // Sound files some writers leave: garbage in the upper half of a version 3 size.
    row("upper size half set in version 3", patched32(file.entry_at[word_document] + 124, 0xFFFFFFFF), QString());
}

void TestCompoundFile::damaged_files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, stream);
    QFETCH(QString, reason);

    word::CompoundFile file;
    QString error;
    std::unique_ptr<word::CompoundStream> opened;
    // Damage may be reported on opening the file, on opening the stream or on reading it. All
    // three end with opened null and the message in error, so the checks below need not know which
    // step refused.
    if (file.open(save(m_dir, bytes))) {
        opened = file.open_stream(stream, error);
        if (opened) {
            QByteArray data(static_cast<int>(opened->size()), '\0');
            if (!opened->read(0, data.size(), data.data(), error))
                opened.reset();
            else if (reason.isEmpty())
                QCOMPARE(data, small_file_streams().value(stream));
        }
    } else {
        error = file.error_string();
    }
    if (reason.isEmpty()) {
        QVERIFY2(opened, qPrintable(error));
    } else {
        // Both conditions matter: a stream reported as merely absent is null too, but leaves error
        // empty, and that cannot contain the reason.
        QVERIFY(!opened);
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCompoundFile)
#include "test_compound_file.moc"
