// The readers of the formats beyond Word, PDF and text: WPS, OFD, RTF, OpenDocument text, and the
// HTML that web systems save under Word's names.
#include "reader/file_reader.h"

#include "base/diagnostics.h"
#include "base/regular_file.h"
#include "base/unicode_text.h"
#include "reader/html/html_text_reader.h"
#include "reader/no_line_why.h"
#include "reader/odt/odt_reader.h"
#include "reader/ofd/ofd_reader.h"
#include "reader/rtf/rtf_reader.h"
#include "reader/title_finder.h"
#include "reader/word/compound_storage.h"
#include "reader/word/doc_first_line.h"

#include <QFile>

#include <exception>

namespace {

// The first paragraph of a flowing document, as the Word readers give it: a blank first paragraph
// gives none, as Word's does.
std::optional<QString> first_paragraph(const TitleCandidates& candidates)
{
    // An empty list and a blank first entry get different reasons: the first means the reader
    // found no paragraphs at all, the second that the document opens with a blank one.
    if (candidates.lines.isEmpty()) {
        NoLineWhy::tell(NoLineWhy::NO_TEXT);
        return std::nullopt;
    }
    const QString line = unicode_text::strip(candidates.lines.first().text);
    if (line.isEmpty()) {
        NoLineWhy::tell(NoLineWhy::BLANK_FIRST_LINE);
        return std::nullopt;
    }
    return line;
}

// The first line of a fixed-layout page that passes the PDF reader's validity rules.
std::optional<QString> first_valid_line(const QVector<TextLine>& lines)
{
    // Unlike first_paragraph, this goes past lines that are blank or fail the validity rules: for
    // the lines "", an invalid one and "Report" it gives "Report". It tells no reason itself; the
    // caller does.
    for (const TextLine& line : lines) {
        const QString text = unicode_text::strip(line.text);
        if (!text.isEmpty() && FileReader::_is_valid_text(text))
            return text;
    }
    return std::nullopt;
}

// The lines that pass the validity rules, shortened for use as title candidates, with their font
// sizes kept. Blank and invalid ones are dropped, so positions in the result need not match those
// on the page.
QVector<TextLine> valid_lines(const QVector<TextLine>& lines)
{
    QVector<TextLine> kept;
    for (const TextLine& line : lines) {
        // The limit counts kept lines, not examined ones: 10 invalid lines followed by 50 valid
        // ones still give MAX_TITLE_LINES candidates.
        if (kept.size() >= FileReader::MAX_TITLE_LINES)
            break;
        // Validity is judged on the whole stripped line, before the cut to MAX_TITLE_LINE_CHARS.
        // The second strip is needed because the cut can fall just after a space.
        const QString text = unicode_text::strip(line.text);
        // A fixed layout's gaps beside CJK text are spacing, as on a PDF page.
        if (!text.isEmpty() && FileReader::_is_valid_text(text))
            kept.append(TextLine {
                title_finder::close_layout_gaps(unicode_text::strip(text.left(FileReader::MAX_TITLE_LINE_CHARS))),
                line.font_size,
                false});
    }
    return kept;
}

// ---------------------------------------------------------------- RTF

std::optional<rtf::Paragraphs> read_rtf(const QString& file_path, int max_paragraphs)
{
    // Opens the file and feeds it to the RTF parser piece by piece. Nothing comes back when the
    // file cannot be opened, a read fails or the content is not RTF; each case prints a diagnostic
    // line here, so callers need not report it again.
    std::variant<regular_file::Handle, regular_file::OpenFailure> opened = regular_file::Handle::open(file_path);
    if (const auto* failure = std::get_if<regular_file::OpenFailure>(&opened)) {
        write_diagnostic_line(QStringLiteral("读取RTF文件失败: %1").arg(failure->message));
        return std::nullopt;
    }
    const regular_file::Handle& file = std::get<regular_file::Handle>(opened);
    // Shared by all calls of `source`: read_at takes an explicit position, so this is what makes
    // each piece start where the last one ended. Pieces of 100 and 50 bytes leave it at 150.
    qint64 offset = 0;
    // The parser gets just -1 from a failed read, so the message is kept out here until rtf::parse
    // has returned.
    QString failure;
    const rtf::Source source = [&](char* data, qint64 size) -> qint64 {
        int code = 0;
        const qint64 got = file.read_at(offset, data, size, code);
        if (got < 0) {
            failure = QStringLiteral("%1: '%2'").arg(system_text(code), file_path);
            return -1;
        }
        offset += got;
        return got;
    };
    // The parser's limit is four times the title limit, 4 * 500 = 2000; the title candidates are
    // cut down to 500 afterwards, while the first line is not cut in this function's caller.
    rtf::Paragraphs paragraphs = rtf::parse(source, max_paragraphs, FileReader::MAX_TITLE_LINE_CHARS * 4);
    // Checked before not_rtf, because a read that failed early could also leave the parser without
    // the RTF opening, and the read error is the real cause. Paragraphs parsed before the failure
    // are discarded.
    if (!failure.isEmpty()) {
        write_diagnostic_line(QStringLiteral("读取RTF文件失败: %1").arg(failure));
        NoLineWhy::tell(NoLineWhy::damaged(QStringLiteral("无法读取")));
        return std::nullopt;
    }
    if (paragraphs.not_rtf) {
        write_diagnostic_line(QStringLiteral("读取RTF文件失败: '%1' does not start with {\\rtf").arg(file_path));
        NoLineWhy::tell(NoLineWhy::damaged(QStringLiteral("不是 RTF 文档")));
        return std::nullopt;
    }
    return paragraphs;
}

// ---------------------------------------------------------------- OFD

std::optional<ofd::Read> read_ofd(const QString& file_path)
{
    // An error text, not an empty page, marks a failed reading. A page without lines is returned
    // as a success, and the callers then give the reason through tell_no_ofd_text.
    ofd::Read read = ofd::read(file_path);
    if (!read.error.isEmpty()) {
        write_diagnostic_line(QStringLiteral("读取OFD文件失败: %1").arg(read.error));
        NoLineWhy::tell(NoLineWhy::damaged(QStringLiteral("无法按 OFD 格式读取")));
        return std::nullopt;
    }
    return read;
}

// For a page that was read but gave no valid line. Lines that are there but fail _is_valid_text
// lead here too, so "no text" can also mean no usable text.
void tell_no_ofd_text(const ofd::Read& read)
{
    // OCR reads PDF pages only: a scanned OFD page gets no hint to turn it on.
    NoLineWhy::tell(read.page.has_images ? QStringLiteral("扫描件，没有文字层") : QStringLiteral("第一页没有文字"));
}

// ---------------------------------------------------------------- OpenDocument

std::optional<odt::Paragraphs> read_odt(const QString& file_path, int max_paragraphs, bool with_title)
{
    // `with_title` is true just for title candidates; the first line has no use for the document's
    // title property.
    odt::Paragraphs paragraphs = odt::read(file_path, max_paragraphs, FileReader::MAX_TITLE_LINE_CHARS * 4, with_title);
    if (!paragraphs.error.isEmpty()) {
        write_diagnostic_line(QStringLiteral("读取ODT文件失败: %1").arg(paragraphs.error));
        NoLineWhy::tell(NoLineWhy::damaged(QStringLiteral("无法按 OpenDocument 格式读取")));
        return std::nullopt;
    }
    return paragraphs;
}

// ---------------------------------------------------------------- HTML

std::optional<TitleCandidates> read_html(const QString& file_path)
{
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        write_diagnostic_line(QStringLiteral("读取HTML文件失败: %1: '%2'").arg(file.errorString(), file_path));
        return std::nullopt;
    }
    // Reads at most MAX_PAGE_BYTES, so a huge page costs bounded memory.
    const QByteArray bytes = file.read(html::MAX_PAGE_BYTES);
    // True when bytes remain after that read, which tells the parser that the text may stop in the
    // middle of something. A page of exactly MAX_PAGE_BYTES is not cut.
    const bool cut = !file.atEnd();
    return html::parse(bytes, FileReader::MAX_TITLE_LINES, FileReader::MAX_TITLE_LINE_CHARS, cut);
}

// ---------------------------------------------------------------- WPS

enum class WpsKind { WordDocument, Package, Unsupported, Failed };

// A .wps is a Word 97 document in a compound file, or a .docx package; WPS Office's older
// formats are neither.
WpsKind wps_kind(const QString& file_path)
{
    // Decides by content, never by the extension. Failed means the file could not be examined,
    // Unsupported that it was examined and is neither kind; both are reported here, so the callers
    // just return nothing.
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        write_diagnostic_line(QStringLiteral("读取WPS文件失败: %1: '%2'").arg(file.errorString(), file_path));
        return WpsKind::Failed;
    }
    // A file shorter than eight bytes gives a shorter `head`, which cannot equal the compound file
    // signature below.
    const QByteArray head = file.read(8);
    // Closed before open_compound_storage opens the same path for itself.
    file.close();
    if (head.startsWith("PK\x03\x04"))
        return WpsKind::Package;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        QString error;
        const std::unique_ptr<word::CompoundStorage> storage = word::open_compound_storage(file_path, error);
        if (!storage) {
            write_diagnostic_line(QStringLiteral("读取WPS文件失败: %1").arg(error));
            NoLineWhy::tell(NoLineWhy::damaged(QStringLiteral("复合文档无法打开")));
            return WpsKind::Failed;
        }
        // The signature alone is not enough, as other kinds of document use compound files too;
        // the WordDocument stream settles it.
        if (storage->open_stream(QStringLiteral("WordDocument"), error))
            return WpsKind::WordDocument;
        // An error text means the storage could not be read. Without one the stream is taken to be
        // absent, and control falls through to the unsupported answer below.
        if (!error.isEmpty()) {
            write_diagnostic_line(QStringLiteral("读取WPS文件失败: %1").arg(error));
            NoLineWhy::tell(NoLineWhy::damaged(QStringLiteral("复合文档无法读取")));
            return WpsKind::Failed;
        }
    }
    // Reached by a file with neither signature and by a compound file without a WordDocument
    // stream.
    write_diagnostic_line(QStringLiteral("读取WPS文件失败: '%1' 既不是 Word 97 文档也不是 .docx 文档").arg(file_path));
    NoLineWhy::tell(NoLineWhy::UNSUPPORTED_WPS);
    return WpsKind::Unsupported;
}

} // namespace

std::optional<QString> FileReader::_read_rtf_first_line(const QString& file_path)
{
    // One paragraph is enough, since first_paragraph looks no further than the first. When
    // read_rtf gives nothing, it has already reported why.
    if (const std::optional<rtf::Paragraphs> paragraphs = read_rtf(file_path, 1))
        return first_paragraph(paragraphs->candidates);
    return std::nullopt;
}

TitleCandidates FileReader::_read_rtf_title_candidates(const QString& file_path)
{
    if (std::optional<rtf::Paragraphs> paragraphs = read_rtf(file_path, MAX_TITLE_LINES)) {
        // Cut first, then stripped, so no space is left at the cut. Lines that become empty stay
        // in the list.
        for (TextLine& line : paragraphs->candidates.lines)
            line.text = unicode_text::strip(line.text.left(MAX_TITLE_LINE_CHARS));
        paragraphs->candidates.property_title
            = unicode_text::strip(paragraphs->candidates.property_title.left(MAX_TITLE_LINE_CHARS));
        return paragraphs->candidates;
    }
    return {};
}

std::optional<QString> FileReader::_read_ofd_first_line(const QString& file_path)
{
    const std::optional<ofd::Read> read = read_ofd(file_path);
    if (!read)
        return std::nullopt;
    std::optional<QString> line = first_valid_line(read->page.lines);
    // Only a successful reading gets this reason; a failed one has returned above with its own.
    if (!line)
        tell_no_ofd_text(*read);
    return line;
}

TitleCandidates FileReader::_read_ofd_title_candidates(const QString& file_path)
{
    TitleCandidates candidates;
    if (const std::optional<ofd::Read> read = read_ofd(file_path)) {
        candidates.lines = valid_lines(read->page.lines);
        // The title property has to pass the same validity rules as the page's lines, and is
        // judged before it is cut.
        if (_is_valid_text(read->title))
            candidates.property_title = unicode_text::strip(read->title.left(MAX_TITLE_LINE_CHARS));
        // Told even when the title property was accepted: the reason concerns the lines alone.
        if (candidates.lines.isEmpty())
            tell_no_ofd_text(*read);
    }
    return candidates;
}

std::optional<QString> FileReader::_read_odt_first_line(const QString& file_path)
{
    if (const std::optional<odt::Paragraphs> paragraphs = read_odt(file_path, 1, false))
        return first_paragraph(paragraphs->candidates);
    return std::nullopt;
}

TitleCandidates FileReader::_read_odt_title_candidates(const QString& file_path)
{
    // Asks for the title property as well, which comes back inside the candidates beside the
    // lines.
    if (std::optional<odt::Paragraphs> paragraphs = read_odt(file_path, MAX_TITLE_LINES, true)) {
        for (TextLine& line : paragraphs->candidates.lines)
            line.text = unicode_text::strip(line.text.left(MAX_TITLE_LINE_CHARS));
        return paragraphs->candidates;
    }
    return {};
}

std::optional<QString> FileReader::_read_html_first_line(const QString& file_path)
{
    const std::optional<TitleCandidates> page = read_html(file_path);
    if (!page)
        return std::nullopt;
    if (page->lines.isEmpty()) {
        NoLineWhy::tell(NoLineWhy::NO_TEXT);
        return std::nullopt;
    }
    return page->lines.first().text;
}

TitleCandidates FileReader::_read_html_title_candidates(const QString& file_path)
{
    // A page that could not be opened becomes empty candidates; read_html has already printed the
    // error.
    return read_html(file_path).value_or(TitleCandidates());
}

namespace {

// WPS writes Word 97 documents of its own: the built-in reader reads them first; Word, which may
// take a .wps for a Works file, only where the built-in reader fails (Windows).
std::optional<QString> wps_word_document_line(const QString& file_path)
{
    std::optional<QString> line;
    QString why;
    {
        // Lives in a block of its own, so that the built-in reader's reason is taken into `why`
        // first and the later steps run after this object is gone. That leaves the choice of
        // retrying or passing the reason on to the code below.
        const NoLineWhy told;
        line = word::read_doc_first_line_built_in(file_path);
        why = told.text();
    }
#ifdef Q_OS_WIN
    // Only a reason that starts with these words leads to the retry; a document that was read but
    // has a blank first line does not. The match is on the text itself, so rewording the reason
    // would silently end the retry.
    if (!line && why.startsWith(QStringLiteral("文件已损坏")))
        return FileReader::_read_doc_first_line(file_path);
#endif
    // Passes on the reason collected above; when the built-in reader gave none, the first line
    // counts as blank.
    if (!line)
        NoLineWhy::tell(why.isEmpty() ? NoLineWhy::BLANK_FIRST_LINE : why);
    return line;
}

} // namespace

std::optional<QString> FileReader::_read_wps_first_line(const QString& file_path)
{
    // The content picks the reader: a Word 97 document and a .docx package go to the readers those
    // formats already have.
    switch (wps_kind(file_path)) {
    case WpsKind::WordDocument:
        return wps_word_document_line(file_path);
    case WpsKind::Package:
        return _read_docx_first_line(file_path);
    case WpsKind::Unsupported:
    case WpsKind::Failed:
        break;
    }
    return std::nullopt;
}

TitleCandidates FileReader::_read_wps_title_candidates(const QString& file_path)
{
    switch (wps_kind(file_path)) {
    case WpsKind::WordDocument: {
        TitleCandidates candidates;
        // The built-in reader's paragraphs come first, as they offer several candidates; the
        // single line below is tried just when there are none.
        candidates.lines = _read_doc_paragraph_lines(file_path);
        if (!candidates.lines.isEmpty())
            return candidates;
        // This path can still reach Word on Windows, through wps_word_document_line, and gives at
        // most one candidate, with 0 as its font size. If it finds no line, the candidates stay
        // empty and the reason has been told.
        if (const std::optional<QString> line = wps_word_document_line(file_path))
            candidates.lines.append(TextLine {line->left(MAX_TITLE_LINE_CHARS), 0, false});
        return candidates;
    }
    case WpsKind::Package:
        return _read_docx_title_candidates(file_path);
    case WpsKind::Unsupported:
    case WpsKind::Failed:
        break;
    }
    return {};
}
