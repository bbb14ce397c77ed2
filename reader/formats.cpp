#include "reader/formats.h"

#include "reader/file_reader.h"

#include "base/path_rules.h"
#include "base/regular_file.h"
#include "reader/html/html_text_reader.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace formats {

const QVector<Format>& table()
{
    static const QString word = QStringLiteral("Word文档");
    // The window's order: .docx, .pdf, .txt, .doc.
    static const QVector<Format> rows {
        {Kind::Docx,
         {QStringLiteral(".docx")},
         QByteArray("PK\x03\x04", 4), // a zip archive
         &FileReader::_read_docx_first_line,
         &FileReader::_read_docx_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/false,
         /*through_handle=*/false,
         word,
         /*folder_scan=*/true},
        {Kind::Pdf,
         {QStringLiteral(".pdf")},
         QByteArray("%PDF"),
         &FileReader::_read_pdf_first_line,
         &FileReader::_read_pdf_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/true,
         /*through_handle=*/false,
         QStringLiteral("PDF文件"),
         /*folder_scan=*/true},
        {Kind::PlainText,
         {QStringLiteral(".txt")},
         QByteArray(),
         static_cast<Reader>(&FileReader::_read_txt_first_line),
         &FileReader::_read_txt_title_candidates,
         /*parsed_apart=*/false,
         /*ocr=*/false,
         /*through_handle=*/true,
         QStringLiteral("文本文件"),
         /*folder_scan=*/true},
        {Kind::Doc,
         {QStringLiteral(".doc")},
         QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), // a compound file
         &FileReader::_read_doc_first_line,
         &FileReader::_read_doc_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/false,
         /*through_handle=*/false,
         word,
         /*folder_scan=*/true},
        // The new formats come after the four the window always listed, in groups of their own.
        {Kind::Wps,
         {QStringLiteral(".wps")},
         QByteArray(), // a compound file or a zip: the content decides which reader
         &FileReader::_read_wps_first_line,
         &FileReader::_read_wps_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/false,
         /*through_handle=*/false,
         QStringLiteral("WPS文字"),
         /*folder_scan=*/true},
        {Kind::Ofd,
         {QStringLiteral(".ofd")},
         QByteArray(), // a zip, told from the others by its OFD.xml
         &FileReader::_read_ofd_first_line,
         &FileReader::_read_ofd_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/false,
         /*through_handle=*/false,
         QStringLiteral("OFD文件"),
         /*folder_scan=*/true},
        {Kind::Rtf,
         {QStringLiteral(".rtf")},
         QByteArray("{\\rtf"),
         &FileReader::_read_rtf_first_line,
         &FileReader::_read_rtf_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/false,
         /*through_handle=*/false,
         QStringLiteral("RTF文档"),
         /*folder_scan=*/true},
        {Kind::Odt,
         {QStringLiteral(".odt")},
         QByteArray(), // a zip, told from the others by its mimetype entry
         &FileReader::_read_odt_first_line,
         &FileReader::_read_odt_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/false,
         /*through_handle=*/false,
         QStringLiteral("OpenDocument文本"),
         /*folder_scan=*/true},
        {Kind::Html,
         {},
         QByteArray(), // told by its markup (kind_of_content)
         &FileReader::_read_html_first_line,
         &FileReader::_read_html_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/false,
         /*through_handle=*/false,
         QString(),
         /*folder_scan=*/false},
    };
    return rows;
}

const Format& format(Kind kind)
{
    for (const Format& entry : table()) {
        if (entry.kind == kind)
            return entry;
    }
    // Every kind has its row; Q_UNREACHABLE would put this file's path into the program.
    std::abort();
}

std::optional<Kind> kind_of_name(const QString& name)
{
    // Lower-cased because the table's extensions are: "Report.PDF" is looked up as ".pdf".
    const QString extension = path_rules::extension(path_rules::file_name(name)).toLower();
    if (extension.isEmpty())
        return std::nullopt;
    for (const Format& entry : table()) {
        if (entry.extensions.contains(extension))
            return entry.kind;
    }
    return std::nullopt;
}

std::optional<Kind> by_content(const QByteArray& first_bytes)
{
    for (const Format& entry : table()) {
        // Every byte array starts with an empty one, so without the first test the .txt row would
        // claim whatever the rows above it had not, .doc files included.
        if (!entry.signature.isEmpty() && first_bytes.startsWith(entry.signature))
            return entry.kind;
    }
    return std::nullopt;
}

namespace {

const QByteArray ZIP_SIGNATURE("PK\x03\x04", 4);
const QByteArray COMPOUND_SIGNATURE("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

quint16 u16_at(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

quint32 u32_at(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

// An OpenDocument package starts with its mimetype entry, stored uncompressed (as the OpenDocument
// packaging rules require), so its media type stands in the first bytes.
QByteArray first_stored_mimetype(const QByteArray& head)
{
    if (head.size() < 30 || !head.startsWith(ZIP_SIGNATURE))
        return {};
    const int name_length = u16_at(head, 26);
    const int extra_length = u16_at(head, 28);
    if (u16_at(head, 8) != 0 || head.mid(30, name_length) != "mimetype")
        return {};
    const int size = int(std::min<quint32>(u32_at(head, 18), 200));
    return head.mid(30 + name_length + extra_length, size);
}

bool has_entry(const ZipEntries& zip, const QString& name)
{
    return zip.names.contains(name, Qt::CaseInsensitive);
}

// Markup a browser would show as a page: a doctype, an <html> element, or Word's own HTML, after
// an optional byte-order mark, white space and comments or an XML declaration.
bool looks_like_html(const QByteArray& head)
{
    QByteArray text = head.left(CONTENT_HEAD_BYTES).toLower();
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    int at = 0;
    for (;;) {
        while (at < text.size()
               && (text.at(at) == ' ' || text.at(at) == '\t' || text.at(at) == '\r' || text.at(at) == '\n'))
            ++at;
        if (text.mid(at, 4) == "<!--") {
            const int end = text.indexOf("-->", at + 4);
            if (end < 0)
                return false;
            at = end + 3;
        } else if (text.mid(at, 5) == "<?xml") {
            const int end = text.indexOf("?>", at);
            if (end < 0)
                return false;
            at = end + 2;
        } else {
            break;
        }
    }
    const QByteArray rest = text.mid(at);
    return rest.startsWith("<!doctype html") || rest.startsWith("<html") || rest.startsWith("<head")
        || rest.startsWith("<meta");
}

} // namespace

ZipEntries zip_entries(qint64 size, const std::function<QByteArray(qint64, int)>& read_at)
{
    // The end record lies within the last 22 bytes plus a comment of at most 64 KiB.
    constexpr int END_RECORD = 22;
    constexpr int MAX_TAIL = END_RECORD + 0xFFFF;
    // A directory larger than this is no document of ours.
    constexpr quint32 MAX_DIRECTORY_BYTES = 4 * 1024 * 1024;
    constexpr int MAX_NAMES = 20000;
    ZipEntries entries;
    if (size < END_RECORD)
        return entries;
    const int tail_size = int(std::min<qint64>(size, MAX_TAIL));
    const QByteArray tail = read_at(size - tail_size, tail_size);
    if (tail.size() != tail_size)
        return entries;
    const int end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4), tail_size - END_RECORD);
    if (end < 0)
        return entries;
    const quint32 directory_size = u32_at(tail, end + 12);
    const quint32 directory_offset = u32_at(tail, end + 16);
    // Zip64 (0xFFFFFFFF) is left to the readers: no office document needs it.
    if (directory_size > MAX_DIRECTORY_BYTES || qint64(directory_offset) + directory_size > size)
        return entries;
    const QByteArray directory = read_at(directory_offset, int(directory_size));
    if (directory.size() != int(directory_size))
        return entries;
    int at = 0;
    while (at + 46 <= directory.size() && entries.names.size() < MAX_NAMES) {
        if (u32_at(directory, at) != 0x02014b50)
            return entries;
        const int name_length = u16_at(directory, at + 28);
        const int next = at + 46 + name_length + u16_at(directory, at + 30) + u16_at(directory, at + 32);
        if (next > directory.size())
            return entries;
        entries.names << QString::fromUtf8(directory.mid(at + 46, name_length));
        at = next;
    }
    entries.listed = true;
    return entries;
}

std::optional<Kind> kind_of_content(const QByteArray& head, const ZipEntries& zip, const QString& name)
{
    const std::optional<Kind> named = kind_of_name(name);
    if (!named)
        return std::nullopt;
    // A text is what its name says: any bytes are some text.
    if (*named == Kind::PlainText)
        return named;
    if (head.startsWith(COMPOUND_SIGNATURE))
        return *named == Kind::Wps ? Kind::Wps : Kind::Doc;
    if (head.startsWith(ZIP_SIGNATURE)) {
        if (first_stored_mimetype(head).startsWith("application/vnd.oasis.opendocument.text"))
            return Kind::Odt;
        if (has_entry(zip, QStringLiteral("word/document.xml")))
            return Kind::Docx; // a .wps saved as a package too
        if (has_entry(zip, QStringLiteral("OFD.xml")))
            return Kind::Ofd;
        if (has_entry(zip, QStringLiteral("content.xml")) && *named == Kind::Odt)
            return Kind::Odt;
        if (zip.listed)
            return std::nullopt; // a package of some other kind: a spreadsheet, a presentation
        // A damaged archive: the reader of the kind it claims to be says what is wrong with it.
        if (*named == Kind::Odt || *named == Kind::Ofd)
            return named;
        return Kind::Docx;
    }
    if (head.startsWith("{\\rtf"))
        return Kind::Rtf;
    if (head.startsWith("%PDF"))
        return Kind::Pdf;
    if (looks_like_html(head) || html::is_mime_archive(head))
        return Kind::Html;
    // A .wps of WPS Office's own older formats, say.
    if (*named == Kind::Wps)
        return Kind::Wps;
    return std::nullopt;
}

std::optional<Kind> kind_of_document(const regular_file::Handle& file)
{
    const auto read_at = [&file](qint64 offset, int length) {
        QByteArray bytes(length, Qt::Uninitialized);
        int got = 0;
        while (got < length) {
            int code = 0;
            const qint64 n = file.read_at(offset + got, bytes.data() + got, length - got, code);
            if (n <= 0)
                break;
            got += int(n);
        }
        bytes.truncate(got);
        return bytes;
    };
    const QByteArray head = read_at(0, CONTENT_HEAD_BYTES);
    ZipEntries zip;
    if (head.startsWith(ZIP_SIGNATURE))
        zip = zip_entries(file.identity().size, read_at);
    return kind_of_content(head, zip, file.path());
}

std::optional<Kind> reading_kind(const regular_file::Handle& file)
{
    if (const std::optional<Kind> content = kind_of_document(file))
        return content;
    return kind_of_name(file.path());
}

std::optional<Kind> kind_of_document(const QString& path)
{
    std::variant<regular_file::Handle, regular_file::OpenFailure> opened = regular_file::Handle::open(path);
    if (!std::holds_alternative<regular_file::Handle>(opened))
        return std::nullopt;
    return kind_of_document(std::get<regular_file::Handle>(opened));
}

bool is_parsed_apart(Kind kind)
{
    return format(kind).parsed_apart;
}

bool takes_ocr(Kind kind)
{
    return format(kind).ocr;
}

bool is_read_through_handle(Kind kind)
{
    return format(kind).through_handle;
}

bool folder_scan_takes(const QString& name)
{
    const std::optional<Kind> kind = kind_of_name(name);
    // An unknown extension stops at the first operand, so the empty optional is never
    // dereferenced.
    return kind && format(*kind).folder_scan;
}

QStringList queued_extensions()
{
    QStringList extensions;
    for (const Format& entry : table())
        extensions += entry.extensions;
    return extensions;
}

QStringList original_extensions()
{
    QStringList extensions;
    for (const Format& entry : table()) {
        if (entry.kind == Kind::Docx || entry.kind == Kind::Pdf || entry.kind == Kind::PlainText
            || entry.kind == Kind::Doc)
            extensions += entry.extensions;
    }
    return extensions;
}

namespace {

QString patterns(const QStringList& extensions)
{
    QStringList globs;
    // ".docx" and ".doc" become "*.docx *.doc".
    for (const QString& extension : extensions)
        globs << QLatin1Char('*') + extension;
    return globs.join(QLatin1Char(' '));
}

} // namespace

QString dialog_filter()
{
    QStringList entries {QStringLiteral("支持的文件 (%1)").arg(patterns(queued_extensions()))};
    // One entry per group, in the order its first format comes.
    QStringList groups;
    for (const Format& entry : table()) {
        if (!groups.contains(entry.dialog_group))
            groups << entry.dialog_group;
    }
    groups.removeAll(QString()); // kinds known by their content only are listed under none
    for (const QString& group : groups) {
        QStringList extensions;
        for (const Format& entry : table()) {
            if (entry.dialog_group == group)
                extensions += entry.extensions;
        }
        entries << QStringLiteral("%1 (%2)").arg(group, patterns(extensions));
    }
    entries << QStringLiteral("所有文件 (*.*)");
    return entries.join(QStringLiteral(";;"));
}

} // namespace formats
