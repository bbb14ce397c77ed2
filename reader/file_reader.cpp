#include "reader/file_reader.h"

#include "base/diagnostics.h"
#include "base/regular_file.h"
#include "base/text_codecs.h"
#include "base/unicode_text.h"
#include "reader/formats.h"
#include "reader/no_line_why.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {

// A first line is read until its line end, but never more than this from the start of the file,
// so a huge file without line ends cannot exhaust memory.
constexpr qint64 MAX_FIRST_LINE_BYTES = 1 << 20;
constexpr qint64 READ_CHUNK_BYTES = 64 * 1024;

struct FirstLineBytes
{
    QByteArray bytes;
    bool cut = false; // stopped at the size limit, not at a line end or the end of the file
};

struct ReadFailure
{
    QString message;
};

// How a line end is found in the raw bytes.
enum class LineUnits {
    Bytes, // the line-end bytes never occur inside a multi-byte sequence of the 8-bit encodings tried
    Utf16Le,
    Utf16Be,
};

bool is_line_end(const QByteArray& bytes, int at, LineUnits units)
{
    const auto is_end = [](char c) { return c == '\n' || c == '\r'; };
    switch (units) {
    case LineUnits::Bytes:
        return is_end(bytes.at(at));
    case LineUnits::Utf16Le:
        return bytes.at(at + 1) == '\0' && is_end(bytes.at(at));
    case LineUnits::Utf16Be:
        return bytes.at(at) == '\0' && is_end(bytes.at(at + 1));
    }
    return false;
}

// Reads the bytes of the first line: up to the first LF or CR, searched unit by unit.
std::optional<FirstLineBytes>
read_first_line_bytes(const regular_file::Handle& file, ReadFailure& failure, LineUnits units = LineUnits::Bytes)
{
    const QString& file_path = file.path();
    const int unit_size = units == LineUnits::Bytes ? 1 : 2;
    FirstLineBytes line;
    int scanned = 0; // bytes already searched, a whole number of units
    QByteArray chunk(int(READ_CHUNK_BYTES), Qt::Uninitialized);
    while (line.bytes.size() < MAX_FIRST_LINE_BYTES) {
        int code = 0;
        const qint64 got = file.read_at(line.bytes.size(),
                                        chunk.data(),
                                        std::min(READ_CHUNK_BYTES, MAX_FIRST_LINE_BYTES - line.bytes.size()),
                                        code);
        if (got < 0) {
            failure.message = QStringLiteral("%1: '%2'").arg(system_text(code), file_path);
            return std::nullopt;
        }
        if (got == 0)
            return line; // end of file
        line.bytes.append(chunk.constData(), int(got));
        for (; scanned + unit_size <= line.bytes.size(); scanned += unit_size) {
            if (is_line_end(line.bytes, scanned, units)) {
                line.bytes.truncate(scanned);
                return line;
            }
        }
    }
    char next = 0;
    int code = 0;
    line.cut = file.read_at(line.bytes.size(), &next, 1, code) > 0;
    return line;
}

// The same from the file at `file_path`, opened afresh.
std::optional<FirstLineBytes>
read_first_line_bytes(const QString& file_path, ReadFailure& failure, LineUnits units = LineUnits::Bytes)
{
    std::variant<regular_file::Handle, regular_file::OpenFailure> opened = regular_file::Handle::open(file_path);
    if (const auto* open_failure = std::get_if<regular_file::OpenFailure>(&opened)) {
        failure.message = open_failure->message;
        return std::nullopt;
    }
    return read_first_line_bytes(std::get<regular_file::Handle>(opened), failure, units);
}

// A text's strict decoding in one of the plain-text reader's encodings; GB 18030 stands for the
// choice between it and Big5, which decode almost the same bytes.
std::optional<QString> decode_strict_text(text_codecs::Codec codec, const QByteArray& bytes, bool cut)
{
    if (codec == text_codecs::Codec::Gb18030)
        return text_codecs::decode_gb18030_or_big5(bytes, cut);
    return text_codecs::decode_strict(codec, bytes, cut);
}

std::optional<QString> non_empty(const QString& text)
{
    QString line = unicode_text::strip(text);
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

} // namespace

std::optional<formats::Kind> FileReader::_reading_kind(const QString& file_path)
{
    const std::optional<formats::Kind> named = formats::kind_of_name(file_path);
    if (!named)
        return std::nullopt;
    std::variant<regular_file::Handle, regular_file::OpenFailure> opened = regular_file::Handle::open(file_path);
    // The reader of its name says why it cannot be read, as it always did.
    if (!std::holds_alternative<regular_file::Handle>(opened))
        return named;
    const regular_file::Handle& file = std::get<regular_file::Handle>(opened);
    if (file.identity().size == 0) {
        NoLineWhy::tell(NoLineWhy::EMPTY_FILE);
        return named;
    }
    if (const std::optional<formats::Kind> content = formats::kind_of_document(file))
        return content;
    NoLineWhy::tell(NoLineWhy::UNKNOWN_CONTENT);
    return named;
}

std::optional<QString> FileReader::read_first_line(const QString& file_path)
{
    if (!QFileInfo::exists(file_path))
        return std::nullopt;
    // A FIFO, device or socket could block a reader or feed it without end. A directory is left
    // to the readers, which fail on it at once and say so in their own words.
    if (const std::optional<regular_file::Special> special = regular_file::special_kind(file_path)) {
        if (!special->directory) {
            write_diagnostic_line(QStringLiteral("读取文件 %1 时出错: %2")
                                      .arg(file_path, regular_file::not_regular_message(special->words, file_path)));
            return std::nullopt;
        }
    }
    const std::optional<formats::Kind> kind = _reading_kind(file_path);
    if (!kind)
        return std::nullopt;
    try {
        std::optional<QString> line = formats::format(*kind).read(file_path);
        // A page that gives a PDF reader no valid line holds no text layer: a scan.
        if (!line)
            NoLineWhy::tell(*kind == formats::Kind::Pdf ? NoLineWhy::SCAN : NoLineWhy::BLANK_FIRST_LINE);
        return line;
    } catch (const std::exception& error) {
        write_diagnostic_line(
            QStringLiteral("读取文件 %1 时出错: %2").arg(file_path, QString::fromLocal8Bit(error.what())));
    } catch (...) {
        write_diagnostic_line(QStringLiteral("读取文件 %1 时出错: %2").arg(file_path, QStringLiteral("未知错误")));
    }
    return std::nullopt;
}

namespace {

// The first line of a text file, from `read`, which gives the bytes of its first line in the
// units asked for.
template<typename Read> std::optional<QString> txt_first_line(Read read)
{
    using text_codecs::Codec;

    ReadFailure failure;
    const std::optional<FirstLineBytes> first = read(failure, LineUnits::Bytes);
    if (!first) {
        write_diagnostic_line(QStringLiteral("读取TXT文件失败: %1").arg(failure.message));
        return std::nullopt;
    }

    // A UTF-16 byte-order mark, as Windows Notepad writes for "Unicode", decides the encoding: no
    // 8-bit attempt would read that text. Only when it is not valid UTF-16 do the attempts follow.
    const bool little_endian = first->bytes.startsWith("\xFF\xFE");
    if (little_endian || first->bytes.startsWith("\xFE\xFF")) {
        const LineUnits units = little_endian ? LineUnits::Utf16Le : LineUnits::Utf16Be;
        if (const auto utf16 = read(failure, units)) {
            const QByteArray bytes = utf16->bytes.mid(2);
            if (const auto text = text_codecs::decode_utf16_strict(bytes, !little_endian, utf16->cut))
                return non_empty(*text);
        }
    }

    // UTF-8, strict. A leading byte-order mark is dropped: kept, it would become an invisible
    // U+FEFF at the start of the new file name.
    QByteArray utf8_bytes = first->bytes;
    if (utf8_bytes.startsWith("\xEF\xBB\xBF"))
        utf8_bytes.remove(0, 3);
    if (const auto text = text_codecs::decode_strict(Codec::Utf8, utf8_bytes, first->cut)) {
        if (auto line = non_empty(*text))
            return line;
    }

    struct Fallback
    {
        Codec codec;
        bool drop_bom;
    };
    static const Fallback fallbacks[] = {
        {Codec::Gbk, false},
        {Codec::Gb2312, false},
        {Codec::Utf8, true}, // utf-8-sig
        {Codec::Gb18030, false}, // or Big5, as decode_strict_text decides
        {Codec::Latin1, false},
    };
    for (const Fallback& fallback : fallbacks) {
        ReadFailure ignored;
        const std::optional<FirstLineBytes> attempt = read(ignored, LineUnits::Bytes);
        if (!attempt)
            continue;
        QByteArray bytes = attempt->bytes;
        if (fallback.drop_bom && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        if (const auto text = decode_strict_text(fallback.codec, bytes, attempt->cut)) {
            if (auto line = non_empty(*text))
                return line;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> FileReader::_read_txt_first_line(const QString& file_path)
{
    // Every attempt opens the file afresh, as a separate reading of it.
    return txt_first_line([&file_path](ReadFailure& failure, LineUnits units) {
        return read_first_line_bytes(file_path, failure, units);
    });
}

std::optional<QString> FileReader::_read_txt_first_line(const regular_file::Handle& opened)
{
    return txt_first_line(
        [&opened](ReadFailure& failure, LineUnits units) { return read_first_line_bytes(opened, failure, units); });
}

std::optional<QString> FileReader::read_first_line(const regular_file::Handle& opened)
{
    const QString& file_path = opened.path();
    // Only the text reader reads from a handle; the others open the path themselves.
    const std::optional<formats::Kind> kind = formats::kind_of_name(file_path);
    if (!kind || !formats::is_read_through_handle(*kind))
        return read_first_line(file_path);
    // Already known to be a regular file: what the path would be checked for is settled.
    try {
        std::optional<QString> line = _read_txt_first_line(opened);
        if (!line)
            NoLineWhy::tell(opened.identity().size == 0 ? NoLineWhy::EMPTY_FILE : NoLineWhy::BLANK_FIRST_LINE);
        return line;
    } catch (const std::exception& error) {
        write_diagnostic_line(
            QStringLiteral("读取文件 %1 时出错: %2").arg(file_path, QString::fromLocal8Bit(error.what())));
    } catch (...) {
        write_diagnostic_line(QStringLiteral("读取文件 %1 时出错: %2").arg(file_path, QStringLiteral("未知错误")));
    }
    return std::nullopt;
}

QString FileReader::sanitize_filename(const QString& filename)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString cleaned = filename;
    for (QChar& ch : cleaned) {
        if (forbidden.contains(ch))
            ch = QLatin1Char('_');
    }
    cleaned = unicode_text::strip(cleaned);
    return unicode_text::left_code_points(cleaned, 200);
}

QString FileReader::sanitize_filename_full_width(const QString& filename)
{
    const QString cleaned = unicode_text::strip(replace_forbidden(filename, true));
    return unicode_text::left_code_points(cleaned, 200);
}

QString FileReader::replace_forbidden(const QString& text, bool full_width)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    // The full-width forms of ASCII lie at a fixed distance from it (U+FF01 for "!").
    constexpr char16_t FULL_WIDTH_OFFSET = 0xFEE0;
    QString replaced = text;
    for (QChar& ch : replaced) {
        if (forbidden.contains(ch))
            ch = full_width ? QChar(static_cast<char16_t>(ch.unicode() + FULL_WIDTH_OFFSET)) : QLatin1Char('_');
    }
    return replaced;
}

ReadOutcome FileReader::read(const regular_file::Handle& opened)
{
    const DiagnosticCapture said;
    const NoLineWhy why;
    ReadOutcome outcome;
    if (std::optional<QString> line = read_first_line(opened))
        outcome.line = FirstLine {*line, false};
    outcome.said = said.lines();
    if (!outcome.line)
        outcome.why = why.text();
    return outcome;
}

ReadOutcome FileReader::read_with_ocr(const QString& file_path, ocr::OcrSession& ocr)
{
    const DiagnosticCapture said;
    const NoLineWhy why;
    ReadOutcome outcome;
    outcome.line = read_first_line_with_ocr(file_path, ocr);
    outcome.said = said.lines();
    if (!outcome.line)
        outcome.why = why.text();
    return outcome;
}

namespace {

// The text read for title candidates: enough for the first lines, never the whole of a big file.
constexpr qint64 MAX_CANDIDATE_TEXT_BYTES = 256 * 1024;

// The lines of a text, split at CR LF, LF or CR, stripped, blank ones kept as empty texts.
QVector<TextLine> text_lines(const QString& text, bool cut)
{
    QVector<TextLine> lines;
    int start = 0;
    while (start <= text.size() && lines.size() < FileReader::MAX_TITLE_LINES) {
        int end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        // A line the size limit cut off is not known to be whole; an empty text after the last
        // line end is no line.
        if (end == text.size() && (start == end || (cut && !lines.isEmpty())))
            break;
        lines.append(
            TextLine {unicode_text::strip(
                          unicode_text::strip(text.mid(start, end - start)).left(FileReader::MAX_TITLE_LINE_CHARS)),
                      0,
                      false});
        if (end + 1 < text.size() && text.at(end) == QLatin1Char('\r') && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return lines;
}

// The first lines of a text file, decoded by the first encoding of the first-line reader's order
// that decodes them strictly: UTF-16 after its byte-order mark, UTF-8, GBK, GB 2312, UTF-8 with
// its byte-order mark, GB 18030 or Big5, ISO 8859-1.
TitleCandidates txt_title_candidates(const regular_file::Handle& file)
{
    using text_codecs::Codec;

    const QString& file_path = file.path();
    TitleCandidates candidates;
    QByteArray bytes;
    QByteArray chunk(int(READ_CHUNK_BYTES), Qt::Uninitialized);
    bool cut = false;
    for (;;) {
        int code = 0;
        const qint64 got = file.read_at(bytes.size(), chunk.data(), READ_CHUNK_BYTES, code);
        if (got < 0) {
            write_diagnostic_line(QStringLiteral("读取TXT文件失败: %1")
                                      .arg(QStringLiteral("%1: '%2'").arg(system_text(code), file_path)));
            return candidates;
        }
        if (got == 0)
            break;
        bytes.append(chunk.constData(), int(got));
        if (bytes.size() >= MAX_CANDIDATE_TEXT_BYTES) {
            cut = true;
            bytes.truncate(int(MAX_CANDIDATE_TEXT_BYTES));
            break;
        }
    }

    const bool little_endian = bytes.startsWith("\xFF\xFE");
    if (little_endian || bytes.startsWith("\xFE\xFF")) {
        if (const auto text = text_codecs::decode_utf16_strict(bytes.mid(2), !little_endian, cut)) {
            candidates.lines = text_lines(*text, cut);
            return candidates;
        }
    }
    struct Attempt
    {
        Codec codec;
        bool drop_bom;
    };
    static const Attempt attempts[] = {
        {Codec::Utf8, true},
        {Codec::Gbk, false},
        {Codec::Gb2312, false},
        {Codec::Gb18030, false}, // or Big5
        {Codec::Latin1, false},
    };
    for (const Attempt& attempt : attempts) {
        QByteArray encoded = bytes;
        if (attempt.drop_bom && encoded.startsWith("\xEF\xBB\xBF"))
            encoded.remove(0, 3);
        if (const auto text = decode_strict_text(attempt.codec, encoded, cut)) {
            candidates.lines = text_lines(*text, cut);
            return candidates;
        }
    }
    return candidates;
}

TitleCandidates txt_title_candidates(const QString& file_path)
{
    std::variant<regular_file::Handle, regular_file::OpenFailure> opened = regular_file::Handle::open(file_path);
    if (const auto* open_failure = std::get_if<regular_file::OpenFailure>(&opened)) {
        write_diagnostic_line(QStringLiteral("读取TXT文件失败: %1").arg(open_failure->message));
        return {};
    }
    return txt_title_candidates(std::get<regular_file::Handle>(opened));
}

bool has_any_text(const TitleCandidates& candidates)
{
    return std::any_of(
        candidates.lines.cbegin(), candidates.lines.cend(), [](const TextLine& line) { return !line.text.isEmpty(); });
}

} // namespace

TitleCandidates FileReader::_read_txt_title_candidates(const QString& file_path)
{
    return txt_title_candidates(file_path);
}

TitleRead FileReader::read_title(const regular_file::Handle& opened)
{
    const std::optional<formats::Kind> kind = formats::reading_kind(opened);
    if (!kind || !formats::is_read_through_handle(*kind))
        return read_title(opened.path(), nullptr);
    const DiagnosticCapture said;
    const NoLineWhy why;
    TitleRead read;
    try {
        read.candidates = txt_title_candidates(opened);
        if (!has_any_text(read.candidates))
            NoLineWhy::tell(opened.identity().size == 0 ? NoLineWhy::EMPTY_FILE : NoLineWhy::NO_TEXT);
    } catch (const std::exception& error) {
        write_diagnostic_line(
            QStringLiteral("读取文件 %1 时出错: %2").arg(opened.path(), QString::fromLocal8Bit(error.what())));
    } catch (...) {
        write_diagnostic_line(QStringLiteral("读取文件 %1 时出错: %2").arg(opened.path(), QStringLiteral("未知错误")));
    }
    read.said = said.lines();
    read.why = why.text();
    return read;
}

TitleCandidates FileReader::read_title_candidates(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    if (const std::optional<regular_file::Special> special = regular_file::special_kind(path)) {
        if (!special->directory) {
            write_diagnostic_line(QStringLiteral("读取文件 %1 时出错: %2")
                                      .arg(path, regular_file::not_regular_message(special->words, path)));
            return {};
        }
    }
    const std::optional<formats::Kind> kind = _reading_kind(path);
    if (!kind)
        return {};
    try {
        TitleCandidates candidates = formats::format(*kind).read_candidates(path);
        if (!has_any_text(candidates))
            NoLineWhy::tell(*kind == formats::Kind::Pdf ? NoLineWhy::SCAN : NoLineWhy::NO_TEXT);
        return candidates;
    } catch (const std::exception& error) {
        write_diagnostic_line(QStringLiteral("读取文件 %1 时出错: %2").arg(path, QString::fromLocal8Bit(error.what())));
    } catch (...) {
        write_diagnostic_line(QStringLiteral("读取文件 %1 时出错: %2").arg(path, QStringLiteral("未知错误")));
    }
    return {};
}

TitleRead FileReader::read_title(const QString& path, ocr::OcrSession* ocr)
{
    const DiagnosticCapture said;
    const NoLineWhy why;
    TitleRead read;
    read.candidates = ocr ? read_title_candidates(path, *ocr) : read_title_candidates(path);
    read.said = said.lines();
    read.why = why.text();
    return read;
}
