/*
 * Reads compound files through a QFile and tables kept in memory. Opening checks the header, then
 * loads the sector allocation table, the directory and the mini allocation table, in that order
 * because each is found through what came before. Opening a stream looks up its directory entry,
 * picks the plain or the mini table by the stream's size and walks the chain of sectors once; the
 * stream object then turns offsets into file positions. Tables and streams alike are read through
 * one bounds-checked read on the shared QFile, so a stream needs its storage alive.
 */
#include "reader/word/compound_file.h"

#include <QBitArray>
#include <QtEndian>

#include <algorithm>
#include <climits>

namespace word {
namespace {

// The special sector numbers lie far above the cap on m_sector_count, so a plain range check
// rejects them wherever they are not expected.
constexpr quint32 ENDOFCHAIN = 0xFFFFFFFE;
constexpr quint32 FREESECT = 0xFFFFFFFF;
// Same bits as FREESECT, but used for directory entry numbers: no child or no sibling.
constexpr quint32 NOSTREAM = 0xFFFFFFFF;
constexpr int HEADER_BYTES = 512;
// The header's own list starts at byte 76, and 76 + 109 * 4 = 512 fills it exactly to its end.
constexpr int HEADER_FAT_ENTRIES = 109;
constexpr int ENTRY_BYTES = 128;
constexpr int MINI_SHIFT = 6;
constexpr qint64 MINI_SECTOR_BYTES = 1 << MINI_SHIFT;
constexpr quint8 TYPE_STREAM = 2;
constexpr quint8 TYPE_ROOT = 5;
// Keeps every table we hold within what a QByteArray and a QBitArray can index.
constexpr qint64 MAX_TABLE_BYTES = INT_MAX / 2;
const QString FILE_HOLDER = QStringLiteral("the file");

// These readers take unaligned pointers and check no bounds; the caller must know that the bytes
// are there.
quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}
quint64 u64(const char* p)
{
    return qFromLittleEndian<quint64>(p);
}

// Converts to host byte order once, so that following a chain is plain indexing. Up to three bytes
// left over at the end would be dropped.
QVector<quint32> table_of(const QByteArray& bytes)
{
    QVector<quint32> table(bytes.size() / 4);
    for (int i = 0; i < table.size(); ++i)
        table[i] = u32(bytes.constData() + 4 * i);
    return table;
}

// Rounds up: 0 bytes need 0 units, 512 bytes need 1 of 512, and 513 need 2. A size close to the
// top of qint64 would overflow the sum, so callers compare it with the file's size first.
qint64 units_for(qint64 size, qint64 unit)
{
    return (size + unit - 1) / unit;
}

} // namespace

// A stream of the file: its chain of sectors (of the file, or of the mini stream) collected once,
// so each read maps offsets straight to the file.
class CompoundFileStream : public CompoundStream
{
public:
    // `sectors` must hold enough units to cover `size`, as follow() guarantees when it is given a
    // count; place() and place_mini() index it without a check of their own.
    CompoundFileStream(CompoundFile& file, QString name, QVector<quint32> sectors, qint64 size, bool mini)
        : m_file(file)
        , m_name(std::move(name))
        , m_sectors(std::move(sectors))
        , m_size(size)
        , m_mini(mini)
    {
    }

    qint64 size() const override { return m_size; }

    bool read(qint64 offset, qint64 size, char* data, QString& error) override
    {
        // Comparing with m_size - offset instead of adding offset and size cannot overflow, and
        // the tests before it keep the difference from being negative.
        if (offset < 0 || size < 0 || offset > m_size || size > m_size - offset) {
            error = QStringLiteral("%1 bytes at offset %2 lie beyond the %3 bytes of the %4 stream")
                        .arg(size)
                        .arg(offset)
                        .arg(m_size)
                        .arg(m_name);
            return false;
        }
        // Each round moves forward by at least one byte, because both place functions return an n
        // of 1 or more while size is positive. After a failure `data` may already be partly
        // filled.
        while (size > 0) {
            qint64 at = 0;
            qint64 n = 0;
            if (!(m_mini ? place_mini(offset, size, at, n, error) : place(offset, size, at, n)))
                return false;
            if (!m_file.read_at(at, n, data, error))
                return false;
            offset += n;
            data += n;
            size -= n;
        }
        return true;
    }

private:
    // The file offset of stream byte `offset` and how many bytes from there are contiguous in the file.
    bool place(qint64 offset, qint64 size, qint64& at, qint64& n) const
    {
        const int shift = m_file.m_sector_shift;
        const qint64 sector_bytes = qint64(1) << shift;
        const qint64 index = offset >> shift;
        const qint64 within = offset & (sector_bytes - 1);
        // With 512-byte sectors, a chain of 5, 6, 9 and a request for 2000 bytes at offset 100,
        // the position is 6 * 512 + 100 = 3172. Sector 5 gives 412 bytes, sector 6 follows it
        // directly and raises n to 924, and the gap before 9 ends the run.
        at = ((qint64(m_sectors[index]) + 1) << shift) + within;
        n = std::min(size, sector_bytes - within);
        // Sectors that follow each other in the file are read in one go.
        for (qint64 next = index + 1; n < size && next < m_sectors.size() && m_sectors[next] == m_sectors[next - 1] + 1;
             ++next)
            n += std::min(size - n, sector_bytes);
        return true;
    }

    bool place_mini(qint64 offset, qint64 size, qint64& at, qint64& n, QString& error) const
    {
        // Two translations are needed: from the stream to the mini stream, then from the mini
        // stream to the file. Byte 5 of mini sector 10 is byte 645 of the mini stream, which with
        // 512-byte sectors is byte 133 of the second sector in its chain.
        const qint64 within = offset & (MINI_SECTOR_BYTES - 1);
        const qint64 in_mini_stream = (qint64(m_sectors[offset >> MINI_SHIFT]) << MINI_SHIFT) + within;
        const int shift = m_file.m_sector_shift;
        const qint64 index = in_mini_stream >> shift;
        // The mini chain was checked against the mini table and the mini stream's size when the
        // stream was opened; this check guards the lookup in the mini stream's own sector list.
        if (index >= m_file.m_mini_stream_sectors.size()) {
            error = QStringLiteral("the %1 stream reaches beyond the mini stream").arg(m_name);
            return false;
        }
        at = ((qint64(m_file.m_mini_stream_sectors[index]) + 1) << shift) + (in_mini_stream & ((1 << shift) - 1));
        // One mini sector at a time. A sector's size is a multiple of 64, so a mini sector never
        // straddles two sectors and the piece is contiguous in the file.
        n = std::min(size, MINI_SECTOR_BYTES - within);
        return true;
    }

    // Not owned. Streams share this object's QFile, and since read_at() seeks before each read,
    // reads from several streams may be interleaved.
    CompoundFile& m_file;
    QString m_name;
    // Numbers of file sectors, or of mini sectors when m_mini is set.
    QVector<quint32> m_sectors;
    qint64 m_size;
    bool m_mini;
};

std::unique_ptr<CompoundStorage> CompoundFile::open_file(const QString& path, QString& error)
{
    auto file = std::make_unique<CompoundFile>();
    // A failed object is dropped here, so its message has to be copied out first.
    if (!file->open(path)) {
        error = file->error_string();
        return nullptr;
    }
    return file;
}

// Returns false so that callers can write `return fail(...)`. Closing the file also makes
// open_stream() return null on an object whose opening failed.
bool CompoundFile::fail(const QString& message)
{
    m_error = message;
    m_file.close();
    return false;
}

bool CompoundFile::open(const QString& path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(m_file.errorString());
    // Taken once; all later bounds checks use this value.
    m_file_size = m_file.size();
    return read_header_and_tables();
}

bool CompoundFile::read_at(qint64 offset, qint64 size, char* data, QString& error)
{
    // The last sector may be cut short by the end of the file. Tables are read in whole sectors
    // and fail here if they use it, while a stream whose data stops before the cut still reads,
    // since it asks only for its own bytes.
    if (offset < 0 || size < 0 || offset > m_file_size || size > m_file_size - offset) {
        error = QStringLiteral("the file is truncated: %1 bytes at offset %2 lie beyond its %3 bytes")
                    .arg(size)
                    .arg(offset)
                    .arg(m_file_size);
        return false;
    }
    // A short read counts as a failure, so callers never see a partly filled buffer reported as
    // success.
    if (!m_file.seek(offset) || m_file.read(data, size) != size) {
        error = QStringLiteral("cannot read %1 bytes at offset %2: %3").arg(size).arg(offset).arg(m_file.errorString());
        return false;
    }
    return true;
}

bool CompoundFile::read_header_and_tables()
{
    if (m_file_size < HEADER_BYTES)
        return fail(QStringLiteral("the file is too short for a compound file (%1 bytes)").arg(m_file_size));
    QByteArray header(HEADER_BYTES, Qt::Uninitialized);
    QString error;
    if (!read_at(0, HEADER_BYTES, header.data(), error))
        return fail(error);
    const char* h = header.constData();
    if (header.left(8) != QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return fail(QStringLiteral("the file does not start with the compound-file signature"));
    if (u16(h + 28) != 0xFFFE)
        return fail(QStringLiteral("the compound-file header has an unknown byte order mark"));
    // Only 9 (512 bytes) and 12 (4096 bytes) pass. The check must come before any shift by this
    // value, which could otherwise be as large as 65535.
    m_sector_shift = u16(h + 30);
    if (m_sector_shift != 9 && m_sector_shift != 12)
        return fail(QStringLiteral("the compound-file header gives an unknown sector size (2^%1)").arg(m_sector_shift));
    if (u16(h + 32) != MINI_SHIFT)
        return fail(
            QStringLiteral("the compound-file header gives an unknown mini sector size (2^%1)").arg(u16(h + 32)));
    m_version_4 = m_sector_shift == 12;
    const qint64 sector_bytes = qint64(1) << m_sector_shift;
    // With 4096-byte sectors the header takes a whole sector, so the 512 bytes checked above are
    // not enough; without this test the subtraction below could go negative.
    if (m_file_size < sector_bytes)
        return fail(QStringLiteral("the file is too short for a compound file (%1 bytes)").arg(m_file_size));
    // Sector n lies at (n + 1) sector sizes; the header fills sector -1.
    m_sector_count = static_cast<quint32>(
        std::min<qint64>(units_for(m_file_size - sector_bytes, sector_bytes), MAX_TABLE_BYTES / 4));
    const quint32 fat_sector_count = u32(h + 44);
    const quint32 directory_start = u32(h + 48);
    m_mini_cutoff = u32(h + 56);
    const quint32 mini_fat_start = u32(h + 60);
    const quint32 difat_start = u32(h + 68);

    // The sectors of the allocation table: the first 109 named in the header, the rest in the
    // chain of DIFAT sectors, each holding sector numbers and, last, the next DIFAT sector.
    if (fat_sector_count > m_sector_count)
        return fail(QStringLiteral("the header names %1 allocation-table sectors, but the file holds %2 sectors")
                        .arg(fat_sector_count)
                        .arg(m_sector_count));
    // The count was just checked against m_sector_count, so both the cast and the reservation are
    // bounded by the file's size.
    QVector<quint32> fat_sectors;
    fat_sectors.reserve(static_cast<int>(fat_sector_count));
    // If the header gives 120 sectors, 109 come from here and the loop below takes the other 11
    // from the first DIFAT sector.
    for (int i = 0; i < HEADER_FAT_ENTRIES && fat_sectors.size() < static_cast<int>(fat_sector_count); ++i)
        fat_sectors.append(u32(h + 76 + 4 * i));
    QBitArray difat_seen(static_cast<int>(m_sector_count));
    QByteArray difat(static_cast<int>(sector_bytes), Qt::Uninitialized);
    // The count ends this loop, not an end marker. When the header's list was enough, difat_start
    // is never looked at; when the index ends too early, its end marker fails the range check as a
    // sector the file does not hold.
    for (quint32 sector = difat_start; fat_sectors.size() < static_cast<int>(fat_sector_count);) {
        if (sector >= m_sector_count)
            return fail(QStringLiteral("the allocation table's index names sector %1, which the file does not hold")
                            .arg(sector));
        if (difat_seen.testBit(static_cast<int>(sector)))
            return fail(QStringLiteral("the allocation table's index loops back on itself at sector %1").arg(sector));
        difat_seen.setBit(static_cast<int>(sector));
        if (!read_at((qint64(sector) + 1) << m_sector_shift, sector_bytes, difat.data(), error))
            return fail(error);
        // The last four bytes are the link, leaving 127 numbers in a 512-byte sector and 1023 in a
        // 4096-byte one.
        const int entries = static_cast<int>(sector_bytes / 4) - 1;
        for (int i = 0; i < entries && fat_sectors.size() < static_cast<int>(fat_sector_count); ++i)
            fat_sectors.append(u32(difat.constData() + 4 * i));
        sector = u32(difat.constData() + 4 * entries);
    }
    // These numbers do not come from follow(), so they have had no range check yet.
    for (quint32 sector : fat_sectors) {
        if (sector >= m_sector_count)
            return fail(QStringLiteral("allocation-table sector %1 lies beyond the end of the file").arg(sector));
    }
    QByteArray fat;
    if (!read_sectors(fat_sectors, fat, error))
        return fail(error);
    // The table may describe more or fewer sectors than the file has; follow() uses the smaller of
    // the two.
    m_fat = table_of(fat);

    // No length is known for the directory here, so the chain is followed to its end marker.
    const Chain directory
        = follow(m_fat, directory_start, -1, m_sector_count, QStringLiteral("the directory"), FILE_HOLDER);
    if (!directory.error.isEmpty())
        return fail(directory.error);
    // Past this point the directory holds at least one sector, that is 512 bytes or four entries.
    // The fixed offsets read from the root entry, here and in load_mini_stream() and find_child(),
    // rely on that.
    if (directory.sectors.isEmpty())
        return fail(QStringLiteral("the compound file has no directory"));
    if (!read_sectors(directory.sectors, m_directory, error))
        return fail(error);
    if (static_cast<quint8>(m_directory.at(66)) != TYPE_ROOT)
        return fail(QStringLiteral("the directory does not start with a root entry"));

    // Either marker means there is no mini table. m_mini_fat then stays empty, and following any
    // chain of one or more mini sectors through it fails at the first step.
    if (mini_fat_start != ENDOFCHAIN && mini_fat_start != FREESECT) {
        const Chain mini_fat = follow(
            m_fat, mini_fat_start, -1, m_sector_count, QStringLiteral("the mini allocation table"), FILE_HOLDER);
        if (!mini_fat.error.isEmpty())
            return fail(mini_fat.error);
        QByteArray bytes;
        if (!read_sectors(mini_fat.sectors, bytes, error))
            return fail(error);
        m_mini_fat = table_of(bytes);
    }
    return true;
}

// The sectors are complete only when the error is empty; otherwise they are those collected before
// the fault. With the table 1, 2, ENDOFCHAIN and start 0, a count of 2 gives sectors 0 and 1
// without looking at what follows, while a count of -1 gives 0, 1 and 2.
CompoundFile::Chain CompoundFile::follow(const QVector<quint32>& table,
                                         quint32 start,
                                         qint64 count,
                                         quint32 limit,
                                         const QString& what,
                                         const QString& container) const
{
    Chain chain;
    // Sized to the numbers that are valid both in the container and as an index into the table, so
    // the one range check below covers both.
    QBitArray seen(static_cast<int>(std::min<quint32>(limit, static_cast<quint32>(table.size()))));
    quint32 sector = start;
    // A count of 0 returns an empty chain without examining `start`, so an empty stream may carry
    // any start sector.
    while (count < 0 || chain.sectors.size() < count) {
        if (sector == ENDOFCHAIN) {
            if (count >= 0)
                chain.error = QStringLiteral("%1 ends after %2 sectors, short of the %3 its size needs")
                                  .arg(what)
                                  .arg(chain.sectors.size())
                                  .arg(count);
            return chain;
        }
        // Also catches FREESECT and other reserved values in the middle of a chain.
        if (sector >= static_cast<quint32>(seen.size())) {
            chain.error
                = QStringLiteral("%1 runs to sector %2, beyond the end of %3").arg(what).arg(sector).arg(container);
            return chain;
        }
        // As no sector is taken twice, the walk ends after at most seen.size() steps, even with a
        // count below 0.
        if (seen.testBit(static_cast<int>(sector))) {
            chain.error = QStringLiteral("%1 loops back on itself at sector %2").arg(what).arg(sector);
            return chain;
        }
        seen.setBit(static_cast<int>(sector));
        chain.sectors.append(sector);
        sector = table[static_cast<int>(sector)];
    }
    return chain;
}

bool CompoundFile::read_sectors(const QVector<quint32>& sectors, QByteArray& into, QString& error)
{
    const qint64 sector_bytes = qint64(1) << m_sector_shift;
    // Computed in 64 bits before the cast to int in the resize below.
    if (sectors.size() * sector_bytes > MAX_TABLE_BYTES) {
        error = QStringLiteral("a table of the compound file is too large (%1 sectors)").arg(sectors.size());
        return false;
    }
    into.resize(static_cast<int>(sectors.size() * sector_bytes));
    // Runs of sectors that follow each other in the file are read in one go.
    for (int i = 0, run = 1; i < sectors.size(); i += run) {
        for (run = 1; i + run < sectors.size() && sectors[i + run] == sectors[i] + static_cast<quint32>(run); ++run) { }
        if (!read_at(
                (qint64(sectors[i]) + 1) << m_sector_shift, run * sector_bytes, into.data() + i * sector_bytes, error))
            return false;
    }
    return true;
}

// The outcome is kept, failure included: a damaged mini stream is diagnosed once and later calls
// report the same message.
bool CompoundFile::load_mini_stream(QString& error)
{
    if (!m_mini_stream_loaded) {
        m_mini_stream_loaded = true;
        const char* root = m_directory.constData();
        const quint32 start = u32(root + 116);
        // Clamped so that a huge unsigned size does not turn negative in the cast; the test below
        // then rejects it as larger than the file.
        const qint64 size = m_version_4 ? static_cast<qint64>(std::min<quint64>(u64(root + 120), LLONG_MAX))
                                        : qint64(u32(root + 120));
        const qint64 sector_bytes = qint64(1) << m_sector_shift;
        // Must come before units_for(), whose sum would overflow for a size near LLONG_MAX.
        if (size > qint64(m_sector_count) * sector_bytes) {
            m_mini_stream_error = QStringLiteral("the mini stream claims %1 bytes, more than the file holds").arg(size);
        } else {
            Chain chain = follow(m_fat,
                                 start,
                                 units_for(size, sector_bytes),
                                 m_sector_count,
                                 QStringLiteral("the mini stream"),
                                 FILE_HOLDER);
            m_mini_stream_error = chain.error;
            if (chain.error.isEmpty()) {
                m_mini_stream_sectors = std::move(chain.sectors);
                m_mini_stream_size = size;
            }
        }
    }
    error = m_mini_stream_error;
    return error.isEmpty();
}

// Visits entries until the name matches instead of steering by the tree's sort order, so a wrongly
// sorted tree is still searched in full. A result of -1 with an empty error means no such name;
// with an error set, the tree is damaged. The entry's type is left to the caller.
qint64 CompoundFile::find_child(const QString& name, QString& error) const
{
    // The root's children form a binary tree through their left and right siblings.
    const qint64 entries = m_directory.size() / ENTRY_BYTES;
    QBitArray seen(static_cast<int>(entries));
    // An explicit stack instead of recursion, so a tree as deep as the directory is long cannot
    // exhaust the call stack. It starts with the root's child.
    QVector<quint32> pending {u32(m_directory.constData() + 76)};
    while (!pending.isEmpty()) {
        const quint32 id = pending.takeLast();
        if (id == NOSTREAM)
            continue;
        if (id >= entries) {
            error = QStringLiteral("the directory names entry %1, but holds %2").arg(id).arg(entries);
            return -1;
        }
        if (seen.testBit(static_cast<int>(id))) {
            error = QStringLiteral("the directory's tree loops back on itself at entry %1").arg(id);
            return -1;
        }
        seen.setBit(static_cast<int>(id));
        const char* entry = m_directory.constData() + qint64(id) * ENTRY_BYTES;
        // The length is in bytes and includes the terminating null: "1Table" is stored with 14,
        // and 14 / 2 - 1 gives its 6 characters. The longest, 64, gives 31.
        const int name_bytes = u16(entry + 64);
        // An entry with a bad length cannot match, but its siblings are still visited.
        if (name_bytes >= 2 && name_bytes <= 64 && name_bytes % 2 == 0) {
            QString entry_name(name_bytes / 2 - 1, Qt::Uninitialized);
            for (int i = 0; i < entry_name.size(); ++i)
                entry_name[i] = QChar(u16(entry + 2 * i));
            // Names compare without regard to case, as the format defines.
            if (entry_name.compare(name, Qt::CaseInsensitive) == 0)
                return id;
        }
        // Only the sibling links are followed, not an entry's own child link, so streams inside
        // nested storages are not found.
        pending << u32(entry + 68) << u32(entry + 72);
    }
    return -1;
}

std::unique_ptr<CompoundStream> CompoundFile::open_stream(const QString& name, QString& error)
{
    // Cleared first because null with an empty error tells the caller that there is no such
    // stream.
    error.clear();
    if (!m_file.isOpen())
        return nullptr;
    const qint64 id = find_child(name, error);
    if (id < 0)
        return nullptr;
    const char* entry = m_directory.constData() + id * ENTRY_BYTES;
    if (static_cast<quint8>(entry[66]) != TYPE_STREAM)
        return nullptr; // a storage of that name holds no bytes of its own
    const quint32 start = u32(entry + 116);
    // Version 3 files keep only 32 bits of size; some writers leave garbage in the upper half.
    const qint64 size
        = m_version_4 ? static_cast<qint64>(std::min<quint64>(u64(entry + 120), LLONG_MAX)) : qint64(u32(entry + 120));
    const QString chain_name = QStringLiteral("the %1 stream").arg(name);
    Chain chain;
    // The size alone decides which table `start` belongs to. A start of 3 means mini sector 3
    // below the cutoff and file sector 3 from the cutoff up.
    const bool mini = size < m_mini_cutoff;
    if (mini) {
        QString mini_error;
        if (!load_mini_stream(mini_error)) {
            error = QStringLiteral("the %1 stream lies in the mini stream, which cannot be read: %2")
                        .arg(name, mini_error);
            return nullptr;
        }
        if (size > m_mini_stream_size) {
            error = QStringLiteral("the %1 stream claims %2 bytes, more than the mini stream holds (%3)")
                        .arg(name)
                        .arg(size)
                        .arg(m_mini_stream_size);
            return nullptr;
        }
        // Counted in mini sectors: a mini stream of 1000 bytes has 16, the last one partly used.
        const auto limit = static_cast<quint32>(units_for(m_mini_stream_size, MINI_SECTOR_BYTES));
        chain = follow(m_mini_fat,
                       start,
                       units_for(size, MINI_SECTOR_BYTES),
                       limit,
                       chain_name,
                       QStringLiteral("the mini stream"));
    } else {
        const qint64 sector_bytes = qint64(1) << m_sector_shift;
        // Keeps the sum in units_for() from overflowing, and refuses an impossible size before any
        // chain is walked.
        if (size > qint64(m_sector_count) * sector_bytes) {
            error = QStringLiteral("the %1 stream claims %2 bytes, more than the file holds (%3)")
                        .arg(name)
                        .arg(size)
                        .arg(m_file_size);
            return nullptr;
        }
        chain = follow(m_fat, start, units_for(size, sector_bytes), m_sector_count, chain_name, FILE_HOLDER);
    }
    if (!chain.error.isEmpty()) {
        error = chain.error;
        return nullptr;
    }
    return std::make_unique<CompoundFileStream>(*this, name, std::move(chain.sectors), size, mini);
}

} // namespace word
