/*
 * Extracts the opening paragraphs of a Word 97-2003 document's main text without Word. Control
 * runs from the file information block at the start of the WordDocument stream, which gives the
 * text length and the place of the piece table, to the 0Table or 1Table stream holding that table,
 * and back to WordDocument for the characters each piece points at. Offsets and sizes taken from
 * the file are checked before use, and a bad one throws a Failure that read_doc_paragraphs turns
 * into an error text. Reading stops at the paragraph limit, the character limit or the end of the
 * main text, whichever comes first.
 */
#include "reader/word/doc_binary_reader.h"

#include "reader/word/compound_storage.h"

#include <QByteArray>
#include <QFile>
#include <QVector>

#include <algorithm>
#include <cstdint>

namespace word {
namespace {

constexpr quint16 FIB_IDENT = 0xA5EC;
constexpr quint16 FIRST_WORD97_NFIB = 0x00C0; // Word 6 and 95 wrote 101 to 105
constexpr quint16 FLAG_ENCRYPTED = 0x0100;
constexpr quint16 FLAG_TABLE_1 = 0x0200;
constexpr int FIB_MAX_BYTES = 8192;
constexpr int CLX_PAIR_INDEX = 33; // fcClx/lcbClx in FibRgFcLcb97
constexpr quint32 MAX_CLX_BYTES = 16 * 1024 * 1024;
// At most 8192 bytes per read, as a character takes one or two bytes.
constexpr int TEXT_CHUNK_CHARS = 4096;
// Bit 30 of a piece's file position marks 8-bit text; the low 30 bits are the position.
constexpr quint32 FC_COMPRESSED = 0x40000000;
constexpr quint32 FC_MASK = 0x3FFFFFFF;

// Thrown by the helpers below and caught in read_doc_paragraphs, which puts the file path in
// front; messages therefore leave the path out.
struct Failure
{
    QString message;
};

// Little-endian whatever the host, and free of alignment needs: bytes EC A5 give 0xA5EC. Nothing
// is bounds-checked here, so the caller must have made sure that offset + 2 bytes exist.
quint16 u16(const QByteArray& bytes, qint64 offset)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
    return static_cast<quint16>(p[0] | (p[1] << 8));
}

// Same precondition as u16, for four bytes. Each byte is widened before its shift, since a
// promoted int shifted by 24 could run into the sign bit.
quint32 u32(const QByteArray& bytes, qint64 offset)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
    return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) | (static_cast<quint32>(p[2]) << 16)
        | (static_cast<quint32>(p[3]) << 24);
}

// Reads exactly `size` bytes at `offset` of a stream, or fails naming the stream.
QByteArray read_exactly(CompoundStream& input, const char* stream, qint64 offset, qint64 size)
{
    const qint64 stream_size = input.size();
    // Written as a subtraction so that no sum can overflow; the test before it keeps the
    // difference from being negative.
    if (offset < 0 || size < 0 || offset > stream_size || size > stream_size - offset)
        throw Failure {QStringLiteral("%1 stream is truncated: %2 bytes at offset %3 lie beyond its %4 bytes")
                           .arg(QLatin1String(stream))
                           .arg(size)
                           .arg(offset)
                           .arg(stream_size)};
    // The cast to int holds because callers ask for at most MAX_CLX_BYTES.
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    QString error;
    if (!input.read(offset, size, bytes.data(), error))
        throw Failure {error};
    return bytes;
}

// 8-bit pieces hold Windows-1252; these are its code points for 0x80 to 0x9F. The five bytes
// that code page leaves undefined keep their own value, as Word does.
const char16_t CP1252_HIGH[32]
    = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct Fib
{
    bool table_1 = false;
    qint64 ccp_text = 0;
    // Offset and length of the piece table, in the table stream rather than in WordDocument.
    quint32 fc_clx = 0;
    quint32 lcb_clx = 0;
};

// Walks a run of arrays, each preceded by its 16-bit count, so every position depends on the
// counts before it. With csw = 14 and cslw = 22, the long values start at 64, the text length is
// at 76, the pair count at 152 and the piece table's pair at 154 + 8 * 33 = 418.
Fib read_fib(CompoundStream& document)
{
    const qint64 size = document.size();
    const QByteArray fib = read_exactly(document, "WordDocument", 0, std::min<qint64>(size, FIB_MAX_BYTES));
    auto need = [&fib](qint64 end) {
        if (end > fib.size())
            throw Failure {QStringLiteral("the file information block is truncated (%1 bytes)").arg(fib.size())};
    };
    // Covers the fixed part up to and including csw at 32, so the reads before the next need()
    // stay in range.
    need(34);
    if (u16(fib, 0) != FIB_IDENT)
        throw Failure {QStringLiteral("the WordDocument stream does not start with a Word file information block")};
    const quint16 nfib = u16(fib, 2);
    if (nfib < FIRST_WORD97_NFIB)
        throw Failure {QStringLiteral("the document is in a format older than Word 97 (version %1)").arg(nfib)};
    const quint16 flags = u16(fib, 0x0A);
    if (flags & FLAG_ENCRYPTED)
        throw Failure {QStringLiteral("the document is encrypted (protected by a password)")};

    Fib result;
    result.table_1 = flags & FLAG_TABLE_1;
    const qint64 csw = u16(fib, 32);
    const qint64 lw_count_at = 34 + 2 * csw;
    need(lw_count_at + 2);
    const qint64 cslw = u16(fib, lw_count_at);
    // The text length is the fourth long value, bytes 12 to 15 of the array.
    if (cslw < 4)
        throw Failure {QStringLiteral("the file information block is malformed (%1 long values)").arg(cslw)};
    const qint64 lw_at = lw_count_at + 2;
    // The extra 2 bytes are the pair count that follows the long values.
    need(lw_at + 4 * cslw + 2);
    const qint32 ccp_text = static_cast<qint32>(u32(fib, lw_at + 12));
    if (ccp_text < 0)
        throw Failure {QStringLiteral("the file information block gives a negative text length")};
    result.ccp_text = ccp_text;
    const qint64 pair_count_at = lw_at + 4 * cslw;
    const qint64 pair_count = u16(fib, pair_count_at);
    if (pair_count <= CLX_PAIR_INDEX)
        throw Failure {
            QStringLiteral("the file information block has no piece table entry (%1 pairs)").arg(pair_count)};
    const qint64 clx_at = pair_count_at + 2 + 8 * CLX_PAIR_INDEX;
    need(clx_at + 8);
    result.fc_clx = u32(fib, clx_at);
    result.lcb_clx = u32(fib, clx_at + 4);
    return result;
}

// Covers the character positions from cp_start up to, not including, cp_end.
struct Piece
{
    qint64 cp_start;
    qint64 cp_end;
    bool compressed;
    qint64 offset; // in the WordDocument stream
};

// The piece table: the property runs (Prc) of fast saves come first and are skipped, then the
// PlcPcd with n+1 character positions and n piece descriptors. Pieces are decoded one at a time
// as the text needs them, so a huge table costs nothing but its bytes.
class PieceTable
{
public:
    // Validates the table's layout once, so that piece() may read any index from 0 to count() - 1
    // without bounds checks of its own.
    explicit PieceTable(QByteArray clx)
        : m_clx(std::move(clx))
    {
        const qint64 size = m_clx.size();
        qint64 pos = 0;
        while (pos < size && m_clx.at(static_cast<int>(pos)) == 0x01) {
            if (pos + 3 > size)
                throw Failure {QStringLiteral("the piece table is truncated")};
            // The length is signed; refusing negative values keeps pos moving forward, so the loop
            // ends.
            const auto cb = static_cast<qint16>(u16(m_clx, pos + 1));
            if (cb < 0 || pos + 3 + cb > size)
                throw Failure {QStringLiteral("the piece table holds a property run of bad length %1").arg(cb)};
            pos += 3 + cb;
        }
        if (pos + 5 > size || m_clx.at(static_cast<int>(pos)) != 0x02)
            throw Failure {QStringLiteral("the piece table is malformed (no piece descriptors)")};
        const qint64 lcb = u32(m_clx, pos + 1);
        pos += 5;
        // n pieces take 4 * (n + 1) bytes of positions and 8 * n of descriptors, 12 * n + 4 in
        // all: 16 bytes is one piece, 28 bytes is two, with the descriptors starting 12 bytes in.
        if (lcb > size - pos || lcb < 16 || (lcb - 4) % 12 != 0)
            throw Failure {QStringLiteral("the piece table is malformed (descriptor block of %1 bytes)").arg(lcb)};
        m_count = (lcb - 4) / 12;
        m_cps_at = pos;
        m_pcds_at = pos + 4 * (m_count + 1);
    }

    qint64 count() const { return m_count; }
    Piece piece(qint64 i) const
    {
        // Neighbouring pieces share a boundary position, so starting at 0 and never running
        // backwards is enough to leave no gap or overlap.
        const qint64 start = u32(m_clx, m_cps_at + 4 * i);
        const qint64 end = u32(m_clx, m_cps_at + 4 * (i + 1));
        if (end < start || (i == 0 && start != 0))
            throw Failure {
                QStringLiteral("the piece table is malformed (piece %1 spans %2 to %3)").arg(i).arg(start).arg(end)};
        const quint32 fc = u32(m_clx, m_pcds_at + 8 * i + 2);
        const bool compressed = fc & FC_COMPRESSED;
        // An 8-bit piece stores twice its byte offset: 0x40001000 means offset 0x800, while
        // 0x00001000 means 16-bit text at 0x1000.
        return Piece {start, end, compressed, compressed ? (fc & FC_MASK) / 2 : (fc & FC_MASK)};
    }

private:
    QByteArray m_clx;
    qint64 m_count = 0;
    qint64 m_cps_at = 0;
    qint64 m_pcds_at = 0;
};

// Collects the paragraph's characters, leaving out field instructions and the field marks.
class ParagraphText
{
public:
    // False once the paragraph has ended.
    bool add(char16_t c)
    {
        // Text is kept only while no open field is still in its instruction. A field nested in
        // another's instruction thus loses its result too, because the outer field still counts.
        switch (c) {
        case 0x13: // field begin: its instruction follows
            m_fields.append(false);
            ++m_in_instruction;
            return true;
        case 0x14: // field separator: its result follows
            // Only the first separator of a field counts; a stray or repeated one must not lower
            // the counter again.
            if (!m_fields.isEmpty() && !m_fields.last()) {
                m_fields.last() = true;
                --m_in_instruction;
            }
            return true;
        case 0x15: // field end
            // A field that ends without a separator is still counted as in its instruction, so the
            // count is taken back here.
            if (!m_fields.isEmpty() && !m_fields.takeLast())
                --m_in_instruction;
            return true;
        case 0x0D: // paragraph mark
        case 0x07: // cell mark, which ends the cell's paragraph
            text.append(QChar(c));
            return false;
        case 0x01: // anchors of pictures and drawn objects: no text
        case 0x08:
            return true;
        default:
            if (m_in_instruction == 0)
                text.append(QChar(c));
            return true;
        }
    }
    QString text;

private:
    QVector<bool> m_fields; // per open field: its result has begun
    int m_in_instruction = 0; // open fields whose result has not begun
};

// The first `max_paragraphs` paragraphs of the main text, each with its mark, within `max_chars`
// characters in all; the last one cut there.
QStringList read_paragraph_texts(
    CompoundStream& document, const PieceTable& pieces, qint64 ccp_text, int max_chars, int max_paragraphs)
{
    QStringList paragraphs;
    ParagraphText paragraph;
    // Stores the paragraph, starts a fresh one and tells whether the paragraph limit is reached.
    auto finish = [&] {
        paragraphs << paragraph.text;
        paragraph = ParagraphText();
        return paragraphs.size() >= max_paragraphs;
    };
    // Counts characters read, field instructions and anchors included, so max_chars bounds the
    // work done and the text returned may be shorter.
    qint64 chars_read = 0;
    for (qint64 index = 0; index < pieces.count(); ++index) {
        const Piece piece = pieces.piece(index);
        // A piece may run on past the main text; only its part before ccp_text is wanted.
        const qint64 end = std::min(piece.cp_end, ccp_text);
        qint64 cp = piece.cp_start;
        while (cp < end) {
            const qint64 room = max_chars - chars_read;
            if (room <= 0) {
                finish(); // cut at the limit
                return paragraphs;
            }
            // A piece of 10000 characters with room to spare is read as 4096, 4096 and 1808.
            const qint64 n = std::min<qint64>({end - cp, TEXT_CHUNK_CHARS, room});
            const qint64 char_size = piece.compressed ? 1 : 2;
            const QByteArray bytes = read_exactly(
                document, "WordDocument", piece.offset + (cp - piece.cp_start) * char_size, n * char_size);
            for (qint64 i = 0; i < n; ++i) {
                char16_t c;
                if (piece.compressed) {
                    const auto byte = static_cast<uchar>(bytes.at(static_cast<int>(i)));
                    // Outside 0x80 to 0x9F the byte is its own code point; 0x93 maps to entry 19,
                    // the opening quote 0x201C.
                    c = (byte >= 0x80 && byte <= 0x9F) ? CP1252_HIGH[byte - 0x80] : byte;
                } else {
                    c = u16(bytes, 2 * i);
                }
                if (!paragraph.add(c) && finish())
                    return paragraphs;
            }
            cp += n;
            chars_read += n;
        }
        if (end == ccp_text)
            break;
    }
    // The main text ended without a paragraph mark.
    if (!paragraph.text.isEmpty() || paragraphs.isEmpty())
        finish();
    return paragraphs;
}

// A stream the document cannot do without: absent, or present but unreadable.
std::unique_ptr<CompoundStream> open_required(CompoundStorage& storage, const char* name, const QString& absent)
{
    QString error;
    std::unique_ptr<CompoundStream> stream = storage.open_stream(QLatin1String(name), error);
    // The libgsf backend gives no reason, so with it a damaged stream gets the `absent` wording as
    // well.
    if (!stream)
        throw Failure {error.isEmpty() ? absent : QStringLiteral("the document is damaged: ") + error};
    return stream;
}

// Takes max_chars before max_paragraphs, the reverse of read_doc_paragraphs; both are int, so the
// compiler will not notice a swap.
DocParagraphs read(const QString& file_path, int max_chars, int max_paragraphs, CompoundOpener open)
{
    {
        // Qt's own wording for the common failures (missing, a directory, no permission).
        QFile file(file_path);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure {file.errorString()};
    }
    QString error;
    // Must be declared before the streams: locals are destroyed in reverse order, and a stream
    // must not outlive its storage.
    const std::unique_ptr<CompoundStorage> compound = open(file_path, error);
    if (!compound)
        throw Failure {QStringLiteral("not a Word 97-2003 document: %1").arg(error)};
    const std::unique_ptr<CompoundStream> document
        = open_required(*compound, "WordDocument", QStringLiteral("no WordDocument stream: not a Word document"));

    const Fib fib = read_fib(*document);
    DocParagraphs result;
    // Comes before the table stream is opened, so a document without text needs no piece table.
    if (fib.ccp_text == 0) {
        result.status = DocFirstParagraph::Status::Empty;
        return result;
    }
    const char* table_name = fib.table_1 ? "1Table" : "0Table";
    const std::unique_ptr<CompoundStream> table
        = open_required(*compound, table_name, QStringLiteral("no %1 stream").arg(QLatin1String(table_name)));
    // Checked before the read, which allocates this many bytes.
    if (fib.lcb_clx == 0 || fib.lcb_clx > MAX_CLX_BYTES)
        throw Failure {QStringLiteral("the piece table has an implausible size (%1 bytes)").arg(fib.lcb_clx)};
    const PieceTable pieces(read_exactly(*table, table_name, fib.fc_clx, fib.lcb_clx));
    result.paragraphs = read_paragraph_texts(*document, pieces, fib.ccp_text, max_chars, max_paragraphs);
    result.status = DocFirstParagraph::Status::Paragraph;
    return result;
}

} // namespace

// At least one paragraph is asked for, even when max_paragraphs is zero or negative. On failure
// the paragraphs stay empty and the error names the file.
DocParagraphs read_doc_paragraphs(const QString& file_path, int max_paragraphs, int max_chars, CompoundOpener open)
{
    try {
        return read(file_path, max_chars, std::max(1, max_paragraphs), open);
    } catch (const Failure& failure) {
        DocParagraphs result;
        result.error = QStringLiteral("'%1': %2").arg(file_path, failure.message);
        return result;
    }
}

// The text keeps its closing mark, if one was reached; it stays unset when the document is empty
// or cannot be read.
DocFirstParagraph read_doc_first_paragraph(const QString& file_path, int max_chars, CompoundOpener open)
{
    const DocParagraphs read = read_doc_paragraphs(file_path, 1, max_chars, open);
    DocFirstParagraph result;
    result.status = read.status;
    result.error = read.error;
    if (!read.paragraphs.isEmpty())
        result.text = read.paragraphs.first();
    return result;
}

} // namespace word
