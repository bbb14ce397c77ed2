/*
 * Reads the first valid line, or a list of title candidates, from a PDF's first page by trying one
 * text extractor and then a second when the first yields nothing usable. Text from the second
 * extractor passes through an encoding repair, which tries fixed codec pairs and then a
 * statistical detector, before its lines are picked. One validity test decides throughout: it
 * chooses lines, accepts or rejects the property title and tells the repair when to stop.
 * Extractor failures travel as result values and become diagnostic lines only after the document
 * is closed. The FileReader methods at the end bind all this to shared default services.
 */
#include "reader/file_reader.h"

#include "base/diagnostics.h"
#include "base/text_codecs.h"
#include "base/unicode_text.h"
#include "reader/no_line_why.h"
#include "reader/pdf/pdf_module_extractor.h"
#include "reader/pdf/pdf_reader_services.h"
#include "reader/title_finder.h"

#include <QStringList>

#include <unicode/uchar.h>

#include <exception>

namespace pdf {
namespace {

const QString PRIMARY_NAME = QStringLiteral("Poppler");
const QString FALLBACK_NAME = QStringLiteral("MuPDF");

// A build without MuPDF (the Windows one) ships no fallback module: its absence is no news.
bool fallback_left_out(const PdfError& error)
{
#ifdef CORVANEL_HAS_MUPDF
    Q_UNUSED(error)
    return false;
#else
    // Only unavailability is silenced; a fallback module that loads but fails on a file is still
    // reported.
    return error.kind == PdfError::Kind::Unavailable;
#endif
}
const QString DETECTOR_NAME = QStringLiteral("ICU");
// poppler-data carries the CMaps without which much Chinese text comes out wrong.
const QString PRIMARY_INSTALL_COMMAND = QStringLiteral("sudo apt-get install libpoppler-cpp0v5 poppler-data");

constexpr double MIN_DETECTOR_CONFIDENCE = 0.7; // must be exceeded, not just reached

// One attempted repair: the text is turned back into bytes with the source codec, and those bytes
// are read again with the target codec. The names serve only the diagnostic line.
struct Conversion
{
    text_codecs::Codec source;
    text_codecs::Codec target;
    const char* source_name;
    const char* target_name;
};

using text_codecs::Codec;
// Order matters, because fix_encoding stops at the first pair whose result passes the validity
// test. Moving a pair up can change the text returned for a page that several pairs would accept.
const Conversion encodings_to_try[] = {
    {Codec::Utf8, Codec::Gbk, "utf-8", "gbk"},
    {Codec::Utf8, Codec::Gb2312, "utf-8", "gb2312"},
    {Codec::Gbk, Codec::Utf8, "gbk", "utf-8"},
    {Codec::Gb2312, Codec::Utf8, "gb2312", "utf-8"},
    {Codec::Latin1, Codec::Utf8, "latin-1", "utf-8"},
    {Codec::Utf8, Codec::Latin1, "utf-8", "latin-1"},
};

// The text of the first page, or nullopt when there is no page or the page has no text. The
// document is closed before this returns, so no line is returned and no diagnostic line is
// written while it is open.
PdfResult<std::optional<QString>> first_page_text(PdfTextExtractor& extractor, const QString& file_path)
{
    // Exceptions from the extractor are turned into PdfError here, so the callers have one failure
    // path and a throwing primary still leads on to the fallback.
    try {
        PdfResult<std::unique_ptr<PdfDocument>> opened = extractor.open(file_path);
        if (auto* error = std::get_if<PdfError>(&opened))
            return *error;
        std::unique_ptr<PdfDocument> document = std::move(std::get<std::unique_ptr<PdfDocument>>(opened));
        if (!document)
            return pdf_failure(QStringLiteral("无法打开文档"));
        const PdfResult<int> pages = document->page_count();
        if (auto* error = std::get_if<PdfError>(&pages))
            return *error;
        // No pages is an empty success rather than an error, so the caller writes no failure line
        // for it.
        if (std::get<int>(pages) <= 0)
            return std::optional<QString>();
        return document->page_text(0);
    } catch (const std::exception& error) {
        return pdf_failure(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return pdf_failure(QStringLiteral("未知错误"));
    }
}

// The first line, split at line feeds only, that is non-empty after stripping and valid.
std::optional<QString> first_valid_line(const QString& text)
{
    // Lines are judged one by one, so a bad line does not spoil the page: from "\n  \nTitle" the
    // first two parts strip to nothing and "Title" is returned.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (const QString& raw : lines) {
        QString line = unicode_text::strip(raw);
        if (!line.isEmpty() && FileReader::_is_valid_text(line))
            return line;
    }
    return std::nullopt;
}

// Returns nullopt for an error, an empty page and a page with no valid line alike; read_first_line
// goes on to the fallback in each case. The text is not repaired here, so a page garbled
// throughout finds no valid line and gets its repair by way of the fallback.
std::optional<QString> primary_attempt(const QString& file_path, PdfTextExtractor& primary)
{
    const PdfResult<std::optional<QString>> text = first_page_text(primary, file_path);
    if (const auto* error = std::get_if<PdfError>(&text)) {
        if (error->kind == PdfError::Kind::Unavailable) {
            write_diagnostic_line(QStringLiteral("提示: 建议安装%1以获得更好的PDF中文支持").arg(PRIMARY_NAME));
            write_diagnostic_line(QStringLiteral("安装命令: %1").arg(PRIMARY_INSTALL_COMMAND));
        } else {
            write_diagnostic_line(QStringLiteral("%1读取失败: %2").arg(PRIMARY_NAME, error->message));
            // The reason is recorded only for a real failure to read; an unavailable module says
            // nothing about the document.
            NoLineWhy::tell(NoLineWhy::damaged(QStringLiteral("PDF 无法解析")));
        }
        return std::nullopt;
    }
    const std::optional<QString>& page = std::get<std::optional<QString>>(text);
    if (!page || page->isEmpty())
        return std::nullopt;
    return first_valid_line(*page);
}

std::optional<QString> fallback_attempt(const QString& file_path, const PdfReaderServices& services)
{
    const PdfResult<std::optional<QString>> text = first_page_text(services.fallback, file_path);
    if (const auto* error = std::get_if<PdfError>(&text)) {
        // Unavailability is not told apart here: the fallback has no hint of its own.
        if (!fallback_left_out(*error))
            write_diagnostic_line(QStringLiteral("%1读取失败: %2").arg(FALLBACK_NAME, error->message));
        return std::nullopt;
    }
    const std::optional<QString>& page = std::get<std::optional<QString>>(text);
    if (!page || page->isEmpty())
        return std::nullopt;
    // The repair judges the page as a whole, while first_valid_line judges single lines, so a page
    // that passes here can still have its opening lines skipped.
    const std::optional<QString> repaired = fix_encoding(*page, services.detector);
    if (!repaired)
        return std::nullopt;
    return first_valid_line(*repaired);
}

// What one extractor gives for the title mode. Without lines the title can still be of use, so the
// two are kept apart.
struct PageLines
{
    std::optional<QVector<TextLine>> lines;
    QString title;
};

// As first_page_text, with the lines and the document's title.
PdfResult<PageLines> first_page_lines(PdfTextExtractor& extractor, const QString& file_path)
{
    try {
        PdfResult<std::unique_ptr<PdfDocument>> opened = extractor.open(file_path);
        if (auto* error = std::get_if<PdfError>(&opened))
            return *error;
        std::unique_ptr<PdfDocument> document = std::move(std::get<std::unique_ptr<PdfDocument>>(opened));
        if (!document)
            return pdf_failure(QStringLiteral("无法打开文档"));
        PageLines page;
        // Taken before the page count is checked, so a document with no pages still yields its
        // title.
        page.title = document->title();
        const PdfResult<int> pages = document->page_count();
        if (auto* error = std::get_if<PdfError>(&pages))
            return *error;
        if (std::get<int>(pages) <= 0)
            return page;
        PdfResult<std::optional<QVector<TextLine>>> lines = document->page_lines(0);
        if (auto* error = std::get_if<PdfError>(&lines))
            return *error;
        page.lines = std::move(std::get<std::optional<QVector<TextLine>>>(lines));
        return page;
    } catch (const std::exception& error) {
        return pdf_failure(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return pdf_failure(QStringLiteral("未知错误"));
    }
}

// The lines that first_valid_line would take, in order.
QVector<TextLine> valid_lines(const QVector<TextLine>& lines, int max_lines, int max_chars)
{
    QVector<TextLine> kept;
    for (const TextLine& raw : lines) {
        // The limit counts kept lines, not lines looked at: blank or invalid lines at the top of
        // the page use up none of it.
        if (kept.size() >= max_lines)
            break;
        // Validity is tested on the whole stripped line, before the cut to max_chars. The second
        // strip below removes a space that the cut may leave at the end.
        const QString text = unicode_text::strip(raw.text);
        if (text.isEmpty() || !FileReader::_is_valid_text(text))
            continue;
        // The page's layout gaps are no part of a title a person would type.
        kept.append(TextLine {
            title_finder::close_layout_gaps(unicode_text::strip(text.left(max_chars))), raw.font_size, false});
    }
    return kept;
}

// An empty result means no usable title; empty input ends there too, since the validity test
// rejects it.
QString valid_title(const QString& title, int max_chars)
{
    const QString text = unicode_text::strip(title);
    if (!FileReader::_is_valid_text(text))
        return QString();
    return unicode_text::strip(text.left(max_chars));
}

} // namespace

// The primary's lines are enough by themselves and end the search. Otherwise the fallback is read,
// and whatever has been gathered by then is returned at each early exit, so a property title
// survives when no lines are found.
TitleCandidates
read_title_candidates(const QString& file_path, const PdfReaderServices& services, int max_lines, int max_chars)
{
    TitleCandidates candidates;
    try {
        const PdfResult<PageLines> primary = first_page_lines(services.primary, file_path);
        if (const auto* error = std::get_if<PdfError>(&primary)) {
            if (error->kind == PdfError::Kind::Unavailable) {
                write_diagnostic_line(QStringLiteral("提示: 建议安装%1以获得更好的PDF中文支持").arg(PRIMARY_NAME));
                write_diagnostic_line(QStringLiteral("安装命令: %1").arg(PRIMARY_INSTALL_COMMAND));
            } else {
                write_diagnostic_line(QStringLiteral("%1读取失败: %2").arg(PRIMARY_NAME, error->message));
            }
        } else {
            const PageLines& page = std::get<PageLines>(primary);
            candidates.property_title = valid_title(page.title, max_chars);
            if (page.lines)
                candidates.lines = valid_lines(*page.lines, max_lines, max_chars);
            if (!candidates.lines.isEmpty())
                return candidates;
        }

        const PdfResult<PageLines> fallback = first_page_lines(services.fallback, file_path);
        if (const auto* error = std::get_if<PdfError>(&fallback)) {
            if (!fallback_left_out(*error))
                write_diagnostic_line(QStringLiteral("%1读取失败: %2").arg(FALLBACK_NAME, error->message));
            return candidates;
        }
        const PageLines& page = std::get<PageLines>(fallback);
        // The primary's title has precedence; the fallback's only fills a gap. Neither goes
        // through the encoding repair, only through the validity test.
        if (candidates.property_title.isEmpty())
            candidates.property_title = valid_title(page.title, max_chars);
        if (!page.lines || page.lines->isEmpty())
            return candidates;
        // The repair works on the page's text as a whole, as for the first line.
        QStringList texts;
        for (const TextLine& line : *page.lines)
            texts << line.text;
        const QString text = texts.join(QLatin1Char('\n'));
        if (text.isEmpty())
            return candidates;
        const std::optional<QString> repaired = fix_encoding(text, services.detector);
        if (!repaired)
            return candidates;
        // Empty parts are kept by this split, which the index matching below relies on: dropping
        // them would shift sizes onto the wrong lines.
        const QStringList repaired_lines = repaired->split(QLatin1Char('\n'));
        QVector<TextLine> lines;
        // With 5 lines joined and 5 after the repair, line i keeps its size. With 6 after it, no
        // pairing can be trusted and all the sizes become 0.
        for (int i = 0; i < repaired_lines.size(); ++i) {
            // The sizes stay with their lines where the repair kept the line count.
            const double size = repaired_lines.size() == page.lines->size() ? page.lines->at(i).font_size : 0;
            lines.append(TextLine {repaired_lines.at(i), size, false});
        }
        candidates.lines = valid_lines(lines, max_lines, max_chars);
    } catch (...) {
        // Only memory exhaustion can get here; what was found stands.
    }
    return candidates;
}

// The returned struct refers to these objects rather than owning them, so they are static and
// outlive it. They are built on the first call and shared by all later ones.
PdfReaderServices default_services()
{
    static PdfModuleExtractor poppler(QStringLiteral("corvanel_pdf_poppler"));
    static PdfModuleExtractor mupdf(QStringLiteral("corvanel_pdf_mupdf"));
    static IcuEncodingDetector icu;
    return PdfReaderServices {poppler, mupdf, icu};
}

std::optional<QString> read_first_line(const QString& file_path, const PdfReaderServices& services)
{
    try {
        if (std::optional<QString> line = primary_attempt(file_path, services.primary))
            return line;
        return fallback_attempt(file_path, services);
    } catch (...) {
        // Only memory exhaustion can get here; the file then simply has no line.
        return std::nullopt;
    }
}

// Returns text that is already valid unchanged, a repaired text that has passed the validity test,
// or nullopt. Unrepaired garbage is never handed back.
std::optional<QString> fix_encoding(const QString& text, EncodingDetector& detector)
{
    if (text.isEmpty())
        return std::nullopt;
    if (FileReader::_is_valid_text(text))
        return text;

    for (const Conversion& conversion : encodings_to_try) {
        try {
            // For the pair latin-1 to utf-8, "Ã©" encodes to the bytes C3 A9, which decode to "é".
            // The lenient codecs can still produce a result from unsuitable input, so the validity
            // test is what rejects a wrong pair.
            const QByteArray bytes = text_codecs::encode_lenient(conversion.source, text);
            QString decoded = text_codecs::decode_lenient(conversion.target, bytes);
            if (FileReader::_is_valid_text(decoded)) {
                write_diagnostic_line(
                    QStringLiteral("成功使用编码转换: %1 -> %2")
                        .arg(QLatin1String(conversion.source_name), QLatin1String(conversion.target_name)));
                return decoded;
            }
        } catch (...) {
            // A conversion that fails is skipped silently.
        }
    }

    try {
        // The detector needs the original bytes, which can be recovered only if the whole text
        // fits Latin-1; otherwise the repair ends here.
        const std::optional<QByteArray> bytes = text_codecs::encode_latin1_strict(text);
        if (!bytes)
            return std::nullopt;
        const EncodingGuess guess = detector.detect(*bytes);
        // Written as a negation so that a NaN confidence is refused as well. A confidence of
        // exactly 0.7 is also refused.
        if (!(guess.confidence > MIN_DETECTOR_CONFIDENCE) || !guess.name)
            return std::nullopt;
        std::optional<QString> decoded = text_codecs::decode_by_name_lenient(*guess.name, *bytes);
        if (decoded && FileReader::_is_valid_text(*decoded)) {
            write_diagnostic_line(
                QStringLiteral("使用%1检测到编码: %2").arg(DETECTOR_NAME, QString::fromLatin1(*guess.name)));
            return decoded;
        }
    } catch (...) {
        // The detection stage fails silently.
    }
    return std::nullopt;
}

} // namespace pdf

namespace {

// Code points of a text; an unpaired surrogate stands for itself (category Cs).
template<typename F> void for_each_code_point(const QString& text, F&& visit)
{
    for (int i = 0; i < text.size(); ++i) {
        char32_t cp = text.at(i).unicode();
        // A pair counts as one code point: U+20000 is stored as D840 DC00 and visited once.
        // Without this, rare Chinese characters would count as two unprintable surrogates.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!visit(cp))
            return;
    }
}

// The plain space has to be let through first, because its category is among those refused below.
// Other spaces, such as U+3000, and tabs and line feeds count as unprintable.
bool is_printable(char32_t cp)
{
    if (cp == 0x20)
        return true;
    switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return false;
    default:
        return true;
    }
}

bool is_letter_or_number(char32_t cp)
{
    switch (u_charType(static_cast<UChar32>(cp))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

// Tab, line feed and carriage return are ordinary in page text; the other C0 codes are not.
bool is_control(char32_t cp)
{
    return cp < 32 && cp != 9 && cp != 10 && cp != 13;
}

// Non-ASCII punctuation and symbols, such as "《" or "。", are special; Chinese characters are
// letters and are not. ASCII punctuation never counts.
bool is_special(char32_t cp)
{
    return cp > 127 && !is_letter_or_number(cp) && !unicode_text::is_whitespace(cp);
}

// A run of three is accepted; the fourth rejects the text.
constexpr int MAX_CONSECUTIVE_SPECIAL = 3;

} // namespace

std::optional<QString> FileReader::_read_pdf_first_line(const QString& file_path)
{
    return pdf::read_first_line(file_path, pdf::default_services());
}

TitleCandidates FileReader::_read_pdf_title_candidates(const QString& file_path)
{
    return pdf::read_title_candidates(file_path, pdf::default_services(), MAX_TITLE_LINES, MAX_TITLE_LINE_CHARS);
}

std::optional<QString> FileReader::_fix_pdf_encoding(const QString& text)
{
    return pdf::fix_encoding(text, pdf::default_services().detector);
}

// Guards against garbled text with three tests, all of which must pass; empty text fails. Of 10
// code points, 6 printable pass (30 against 30) and 5 fail (25 against 30). One control among 10
// passes, but one among 9 fails (10 against 9).
bool FileReader::_is_valid_text(const QString& text)
{
    if (text.isEmpty())
        return false;

    // Shares compared in whole numbers: printable at least 3/5, controls at most 1/10.
    qint64 n = 0;
    qint64 printable = 0;
    qint64 controls = 0;
    for_each_code_point(text, [&](char32_t cp) {
        ++n;
        printable += is_printable(cp) ? 1 : 0;
        controls += is_control(cp) ? 1 : 0;
        return true;
    });
    if (5 * printable < 3 * n)
        return false;
    if (10 * controls > n)
        return false;

    int consecutive_special = 0;
    bool too_many = false;
    for_each_code_point(text, [&](char32_t cp) {
        // Any other character resets the run, so special characters spread through a text do no
        // harm. The walk stops as soon as the limit is passed.
        consecutive_special = is_special(cp) ? consecutive_special + 1 : 0;
        too_many = consecutive_special > MAX_CONSECUTIVE_SPECIAL;
        return !too_many;
    });
    return !too_many;
}
