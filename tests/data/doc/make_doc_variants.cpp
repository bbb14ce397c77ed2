// Derives the hand-made .doc fixtures from latin_title.doc, which LibreOffice wrote:
//   make_doc_variants DIR
// LibreOffice only writes one UTF-16 piece, so the 8-bit and fast-save layouts of the piece
// table, and the broken files, are made here by rewriting that document's streams or bytes.
#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using Streams = QMap<QByteArray, QByteArray>; // top-level streams of the compound file

// Builds test documents from latin_title.doc in two ways. First its top-level streams are read
// into a map, and for each variant a fresh copy is altered and written out as a new compound file.
// Then the raw bytes of the source are patched or cut, for damage to the container itself that a
// library writing valid files would not produce. layout_of finds the piece table for the stream
// variants; start_of and patch_chain work on sectors for the raw ones. Failed checks end the
// program through die().
[[noreturn]] void die(const QString& message)
{
    std::fprintf(stderr, "make_doc_variants: %s\n", qPrintable(message));
    std::exit(1);
}

// Reads little-endian; `at + 1` must lie within the array. The uchar casts matter because char may
// be signed: the bytes 34 FE must give 0xFE34, without sign bits spilling into the rest.
quint16 u16(const QByteArray& b, int at)
{
    return static_cast<quint16>(static_cast<uchar>(b[at]) | (static_cast<uchar>(b[at + 1]) << 8));
}
quint32 u32(const QByteArray& b, int at)
{
    return u16(b, at) | (static_cast<quint32>(u16(b, at + 2)) << 16);
}
void put16(QByteArray& b, int at, quint16 v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void put32(QByteArray& b, int at, quint32 v)
{
    put16(b, at, static_cast<quint16>(v & 0xFFFF));
    put16(b, at + 2, static_cast<quint16>(v >> 16));
}
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    put32(b, 0, v);
    return b;
}

Streams read_streams(const QString& path)
{
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &error);
    GsfInfile* infile = input ? gsf_infile_msole_new(input, &error) : nullptr;
    if (!infile)
        die(QStringLiteral("cannot read %1").arg(path));
    Streams streams;
    for (int i = 0; i < gsf_infile_num_children(infile); ++i) {
        GsfInput* child = gsf_infile_child_by_index(infile, i);
        // The type alone does not settle whether a child is a storage, so the child count does: a
        // negative one marks a stream, which is read below.
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            g_object_unref(child);
            continue; // storages (none in a plain document) are not needed by the reader
        }
        const auto size = static_cast<size_t>(gsf_input_size(child));
        QByteArray data(static_cast<int>(size), '\0');
        // An empty stream skips the read, since a null result counts as failure here.
        if (size && !gsf_input_read(child, size, reinterpret_cast<guint8*>(data.data())))
            die(QStringLiteral("cannot read stream %1").arg(QString::fromUtf8(gsf_input_name(child))));
        // The name is copied into the map's key, so it survives the release of the child.
        streams.insert(gsf_input_name(child), data);
        g_object_unref(child);
    }
    g_object_unref(infile);
    g_object_unref(input);
    return streams;
}

// Streams are written in the map's order, sorted by name, whatever their order was in the source.
void write_streams(const QString& path, const Streams& streams)
{
    GError* error = nullptr;
    GsfOutput* output = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
    if (!output)
        die(QStringLiteral("cannot write %1").arg(path));
    GsfOutfile* outfile = gsf_outfile_msole_new(output);
    for (auto it = streams.cbegin(); it != streams.cend(); ++it) {
        GsfOutput* child = gsf_outfile_new_child(outfile, it.key().constData(), FALSE);
        gsf_output_write(
            child, static_cast<size_t>(it.value().size()), reinterpret_cast<const guint8*>(it.value().constData()));
        // Each stream is closed before the next one is begun and before the container, which
        // completes the file when it is closed itself.
        gsf_output_close(child);
        g_object_unref(child);
    }
    gsf_output_close(GSF_OUTPUT(outfile));
    g_object_unref(outfile);
    g_object_unref(output);
}

struct Layout
{
    QByteArray table_name;
    int fc_clx_at; // offset of fcClx in the FIB
    int plc_at; // offset of the PlcPcd in the table stream
    // For n pieces the table holds n + 1 character positions of 4 bytes, then n descriptors of 8
    // bytes.
    int pieces;
};

// Walks the header's variable-length parts to the piece table's entry, then follows that into the
// table stream. The offsets stay usable only while neither stream is rearranged.
Layout layout_of(const Streams& streams)
{
    const QByteArray& fib = streams.value("WordDocument");
    Layout layout;
    // Bit 0x0200 of the flags says which of the two table streams belongs to this document.
    layout.table_name = (u16(fib, 0x0A) & 0x0200) ? "1Table" : "0Table";
    // Offset 32 counts the 16-bit values that start at 34; a second count, of 32-bit values,
    // follows them. With counts of 14 and 22, lw_at is 34 + 28 + 2 = 64 and fc_clx_at is 64 + 88 +
    // 2 + 264 = 418. The 264 skips 33 pairs of offset and size.
    const int lw_at = 34 + 2 * u16(fib, 32) + 2;
    layout.fc_clx_at = lw_at + 4 * u16(fib, lw_at - 2) + 2 + 8 * 33;
    const QByteArray& table = streams.value(layout.table_name);
    int pos = static_cast<int>(u32(fib, layout.fc_clx_at));
    // Property runs may precede the piece table; each has a marker byte, a 2-byte length and that
    // many bytes of data.
    while (table[pos] == 0x01)
        pos += 3 + u16(table, pos + 1);
    if (table[pos] != 0x02)
        die(QStringLiteral("unexpected piece table"));
    // The size is 4(n + 1) + 8n = 12n + 4, so 16 bytes mean one piece and 40 mean three.
    layout.pieces = static_cast<int>((u32(table, pos + 1) - 4) / 12);
    layout.plc_at = pos + 5;
    return layout;
}

// Windows-1252 byte of a character of the fixture's text.
char cp1252(char16_t c)
{
    // ASCII and 0xA0 to 0xFF have the same values in both sets. The range between differs, so only
    // the two characters listed below are mapped and others stop the program.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    switch (c) {
    case 0x20AC:
        return '\x80';
    case 0x2013:
        return '\x96';
    default:
        die(QStringLiteral("U+%1 has no Windows-1252 byte").arg(static_cast<int>(c), 4, 16));
    }
}

// Every UTF-16 piece becomes an 8-bit one, written over the first half of its old bytes.
void make_compressed(Streams& streams)
{
    const Layout layout = layout_of(streams);
    QByteArray& text = streams["WordDocument"];
    QByteArray& table = streams[layout.table_name];
    for (int i = 0; i < layout.pieces; ++i) {
        const quint32 start = u32(table, layout.plc_at + 4 * i);
        const quint32 end = u32(table, layout.plc_at + 4 * (i + 1));
        // The descriptors start after all n + 1 positions; the text offset sits 2 bytes into each.
        const int pcd_at = layout.plc_at + 4 * (layout.pieces + 1) + 8 * i;
        const quint32 fc = u32(table, pcd_at + 2);
        // This bit marks a piece that is 8-bit already.
        if (fc & 0x40000000)
            continue;
        // Converting in place works going forwards: character k is read at fc + 2k and written at
        // fc + k, which never reaches text still to be read.
        for (quint32 k = 0; k < end - start; ++k)
            text[static_cast<int>(fc + k)] = cp1252(u16(text, static_cast<int>(fc + 2 * k)));
        // An 8-bit piece stores twice its byte offset along with the flag: text at 0x800 is
        // recorded as 0x40001000.
        put32(table, pcd_at + 2, (fc * 2) | 0x40000000);
    }
}

// The layout a fast save leaves: property runs before the pieces, and the text in three pieces
// that lie out of order in the stream, the middle one 8-bit and appended at its end.
void make_fast_saved(Streams& streams)
{
    const Layout layout = layout_of(streams);
    QByteArray& text = streams["WordDocument"];
    QByteArray& table = streams[layout.table_name];
    // The offset read below assumes two positions before the first descriptor, which holds for one
    // piece only.
    if (layout.pieces != 1)
        die(QStringLiteral("expected a single piece"));
    const quint32 end = u32(table, layout.plc_at + 4);
    const quint32 fc = u32(table, layout.plc_at + 4 * 2 + 2);
    const quint32 a = 3, b = 9; // "Bud" | "get € " | the rest
    QByteArray middle;
    for (quint32 k = a; k < b; ++k)
        middle.append(cp1252(u16(text, static_cast<int>(fc + 2 * k))));
    // Taken before the append, so it is the offset where the 8-bit text will begin.
    const auto middle_at = static_cast<quint32>(text.size());
    text.append(middle);
    auto pcd = [](quint32 piece_fc) {
        QByteArray p(8, '\0');
        put32(p, 2, piece_fc);
        return p;
    };
    // The two property runs take 7 and 3 bytes, so the piece table's marker lies at offset 10 and
    // a reader has to step over both runs to find it.
    QByteArray clx;
    clx.append('\x01').append(QByteArray::fromHex("0400")).append(QByteArray::fromHex("0a080100")); // a Prc of 4 bytes
    clx.append('\x01').append(QByteArray::fromHex("0000")); // and an empty one
    // Four positions bound three pieces: 0 to 3, 3 to 9 and 9 to the end.
    QByteArray plc = le32(0) + le32(a) + le32(b) + le32(end);
    // The first and last pieces still use the original UTF-16 text, so the last begins 2 * 9 = 18
    // bytes after fc. The middle one has its offset doubled and flagged as 8-bit.
    plc += pcd(fc) + pcd(((middle_at)*2) | 0x40000000) + pcd(fc + 2 * b);
    clx.append('\x02').append(le32(static_cast<quint32>(plc.size()))).append(plc);
    QByteArray& fib = text;
    // The new table goes at the end of the table stream, so its offset is the size before the
    // append below. The old one stays in place, but the header no longer points to it.
    put32(fib, layout.fc_clx_at, static_cast<quint32>(table.size()));
    put32(fib, layout.fc_clx_at + 4, static_cast<quint32>(clx.size()));
    put16(fib, 0x0A, u16(fib, 0x0A) | 0x0004 | 0x0010); // fComplex, one quick save
    table.append(clx);
}

// Sets entry `index` of the allocation table that starts at sector `first_sector` to `value`.
void patch_chain(QByteArray& file, quint32 first_sector, quint32 index, quint32 value)
{
    // The header stores the sector size as a power of two: 9 means 512 bytes.
    const int sector_size = 1 << u16(file, 30);
    const auto sector = static_cast<int>(first_sector);
    // Only the first sector of the table is handled, which covers 128 entries when sectors are 512
    // bytes.
    if (index >= static_cast<quint32>(sector_size / 4))
        die(QStringLiteral("chain entry beyond the first table sector"));
    // Sector 0 follows the 512-byte header. Entry 5 of a table in sector 2 is thus at 512 + 1024 +
    // 20 = 1556.
    put32(file, 512 + sector * sector_size + static_cast<int>(4 * index), value);
}

// Start sector of a directory entry, found by its name along the directory's chain (whose
// entries all lie in the first allocation-table sector in files this small).
quint32 start_of(const QByteArray& file, const QString& name)
{
    const int sector_size = 1 << u16(file, 30);
    const int fat_at = 512 + static_cast<int>(u32(file, 76)) * sector_size;
    quint32 sector = u32(file, 48);
    // End-of-chain markers are far larger than any index in the table sector, so they end the
    // loop; the step limit ends it for a chain that loops.
    for (int steps = 0; sector < static_cast<quint32>(sector_size / 4) && steps < 64; ++steps) {
        const int dir_at = 512 + static_cast<int>(sector) * sector_size;
        for (int at = dir_at; at + 128 <= dir_at + sector_size; at += 128) {
            // The name's length is in bytes and counts the terminator: "WordDocument" has 26, and
            // 26 / 2 - 1 = 12 characters. Unused entries with length 0 are skipped.
            const int length = u16(file, at + 64);
            if (length >= 2
                && QString::fromUtf16(reinterpret_cast<const char16_t*>(file.constData() + at), length / 2 - 1) == name)
                return u32(file, at + 116);
        }
        // The allocation table's entry for a sector holds the number of the next one.
        sector = u32(file, fat_at + 4 * static_cast<int>(sector));
    }
    die(QStringLiteral("no directory entry %1").arg(name));
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure too, so no incomplete fixture passes unnoticed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        die(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

int main(int argc, char* argv[])
{
    // Wrong usage exits with 2, while die() exits with 1.
    if (argc != 2) {
        std::fputs("usage: make_doc_variants FIXTURE_DIR\n", stderr);
        return 2;
    }
    // Has to come before the first use of libgsf, in read_streams.
    gsf_init();
    const QString dir = QFile::decodeName(argv[1]) + QLatin1Char('/');
    const QString source = dir + QStringLiteral("latin_title.doc");
    const Streams original = read_streams(source);

    // Maps each output name to the change that produces it. A new stream variant needs only an
    // entry here, as the loop below does the copying and writing.
    const QMap<QString, std::function<void(Streams&)>> variants {
        {QStringLiteral("compressed_pieces.doc"), make_compressed},
        {QStringLiteral("fast_saved.doc"), make_fast_saved},
        {QStringLiteral("encrypted.doc"),
         [](Streams& s) { put16(s["WordDocument"], 0x0A, u16(s["WordDocument"], 0x0A) | 0x0100); }},
        {QStringLiteral("word95.doc"), [](Streams& s) { put16(s["WordDocument"], 2, 0x0068); }},
        {QStringLiteral("no_table_stream.doc"),
         [](Streams& s) { put16(s["WordDocument"], 0x0A, u16(s["WordDocument"], 0x0A) ^ 0x0200); }},
        {QStringLiteral("piece_outside_stream.doc"),
         [](Streams& s) {
             const Layout layout = layout_of(s);
             // Moves the first piece's text far beyond the stream. The 8-bit flag 0x40000000 is
             // clear in this value, so it reads as a plain UTF-16 offset.
             put32(s[layout.table_name], layout.plc_at + 4 * (layout.pieces + 1) + 2, 0x3FFFFF00);
         }},
        {QStringLiteral("piece_table_truncated.doc"),
         [](Streams& s) {
             const Layout layout = layout_of(s);
             // Declares the piece table as long as the whole table stream while its start stays
             // put, so it runs past the end whenever it does not start at 0.
             put32(s["WordDocument"], layout.fc_clx_at + 4, static_cast<quint32>(s[layout.table_name].size()));
         }},
    };
    for (auto it = variants.cbegin(); it != variants.cend(); ++it) {
        // The copy shares data until it is changed, and changing it leaves `original` intact for
        // the next variant.
        Streams streams = original;
        it.value()(streams);
        write_streams(dir + it.key(), streams);
    }

    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read %1").arg(source));
    const QByteArray bytes = file.readAll();
    // A chain that points back at itself: the WordDocument stream's mini-sector chain, and the
    // directory's own chain.
    QByteArray cyclic = bytes;
    const quint32 word_start = start_of(bytes, QStringLiteral("WordDocument"));
    // Offset 60 of the header gives the first sector of the mini-sector table. Where the stream's
    // second mini-sector directly follows its first, the chain now goes from word_start to
    // word_start + 1 and back.
    patch_chain(cyclic, u32(bytes, 60), word_start + 1, word_start);
    write_file(dir + QStringLiteral("cyclic_minifat_chain.doc"), cyclic);
    // Starts again from the source bytes, so each file carries a single fault.
    cyclic = bytes;
    // Offset 76 gives the first allocation-table sector and 48 the directory's first sector, whose
    // entry now names itself as its successor.
    patch_chain(cyclic, u32(bytes, 76), u32(bytes, 48), u32(bytes, 48));
    write_file(dir + QStringLiteral("cyclic_directory_chain.doc"), cyclic);
    // The header survives in the first half, so the file still looks like a compound file, but
    // sectors it refers to may be gone.
    write_file(dir + QStringLiteral("truncated.doc"), bytes.left(bytes.size() / 2));
    QByteArray garbage;
    // A fixed start value makes every run write the same bytes.
    quint32 state = 20270401;
    for (int i = 0; i < 6000; ++i) {
        state = state * 1103515245u + 12345u;
        // The unsigned arithmetic wraps at 32 bits. The top byte is used because the low bits of
        // such a generator repeat after short periods.
        garbage.append(static_cast<char>(state >> 24));
    }
    write_file(dir + QStringLiteral("garbage.doc"), garbage);
    write_file(dir + QStringLiteral("not_compound.doc"), QByteArrayLiteral("Plain text saved under a .doc name.\r\n"));
    return 0;
}
