/*
 * Turns the bytes of an HTML page, bare or wrapped in a MIME archive, into title candidates: its
 * first non-blank lines and the text of its title element. Data runs one way: parse takes the HTML
 * part out of an archive, decodes it to a QString, then walks that string once, tag by tag. There
 * is no tree and no nesting; block tags cut the text into lines, and tags it does not know are
 * dropped. Damaged or truncated markup ends the walk early, and what was gathered so far is still
 * returned.
 */
#include "reader/html/html_text_reader.h"

#include "base/text_codecs.h"
#include "base/unicode_text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace html {
namespace {

// Latin-1 maps each byte to one character, so the pattern can run before the encoding is known.
// Both charset=GB2312 inside a content attribute and a plain charset attribute give "gb2312"; the
// result is empty when the first 4096 bytes declare none.
QByteArray declared_charset(const QByteArray& bytes)
{
    static const QRegularExpression charset(QStringLiteral(R"(<meta[^>]*charset\s*=\s*["']?\s*([A-Za-z0-9_\-]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charset.match(QString::fromLatin1(bytes.left(4096)));
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray();
}

// The first text/html part of a MIME archive, its transfer encoding undone, with the charset its
// header gives (empty when none); nothing when there is none.
std::optional<QByteArray> html_part(const QByteArray& message, QByteArray& charset)
{
    // Parts end at "--" and the boundary the message's header names; without one, at any "--" line.
    static const QRegularExpression boundary_of(QStringLiteral(R"(boundary\s*=\s*"?([^";\r\n]+))"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch boundary_match
        = boundary_of.match(QString::fromLatin1(message.left(std::min<int>(message.size(), 8192))));
    // The leading newline ties the match to the start of a line, so dashes inside a line of the
    // body do not end the part. A boundary of "----=_Next" is searched for as a newline and
    // "------=_Next".
    const QByteArray part_end
        = "\n--" + (boundary_match.hasMatch() ? boundary_match.captured(1).toLatin1() : QByteArray());
    // The first pass reads the message's own header as if it were a part's, so a message that is
    // itself text/html, with no parts, is found too.
    int at = 0;
    while (at < message.size()) {
        // A part's header ends at its first blank line.
        int header_end = message.indexOf("\r\n\r\n", at);
        int separator = 4;
        const int lf_end = message.indexOf("\n\n", at);
        // Whichever blank line comes first ends the header, since a file may mix CRLF and LF line
        // ends. With neither present, header_end stays negative and the search gives up below.
        if (header_end < 0 || (lf_end >= 0 && lf_end < header_end)) {
            header_end = lf_end;
            separator = 2;
        }
        if (header_end < 0)
            return std::nullopt;
        // Lower case makes the plain contains() tests below ignore case, and lets the charset
        // pattern list small letters only.
        const QByteArray header = message.mid(at, header_end - at).toLower();
        const int body_start = header_end + separator;
        // The body runs to the next boundary line ("--" at a line's start).
        int body_end = message.indexOf(part_end, body_start);
        // A last part with no boundary after it, as in a truncated file, keeps everything up to
        // the end.
        if (body_end < 0)
            body_end = message.size();
        if (header.contains("content-type: text/html") || header.contains("content-type:text/html")) {
            static const QRegularExpression charset_of(QStringLiteral(R"(charset\s*=\s*"?([a-z0-9_\-]+))"));
            const QRegularExpressionMatch match = charset_of.match(QString::fromLatin1(header));
            charset = match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
            const QByteArray body = message.mid(body_start, body_end - body_start);
            if (header.contains("quoted-printable")) {
                QByteArray decoded;
                decoded.reserve(body.size());
                for (int i = 0; i < body.size(); ++i) {
                    const char ch = body.at(i);
                    if (ch != '=') {
                        decoded.append(ch);
                        continue;
                    }
                    // The loop's own ++i steps over the "=", so i moves on here only by the length
                    // of the line end: 2 for CRLF, 1 for a lone CR or LF.
                    if (i + 1 < body.size() && (body.at(i + 1) == '\r' || body.at(i + 1) == '\n')) {
                        // A soft line break.
                        i += body.at(i + 1) == '\r' && i + 2 < body.size() && body.at(i + 2) == '\n' ? 2 : 1;
                        continue;
                    }
                    // "=E4" becomes the single byte 0xE4. The length of the source is checked as
                    // well because fromHex also makes a byte of one digit: a body ending in "=4"
                    // keeps those two characters as they stand.
                    const QByteArray hex = QByteArray::fromHex(body.mid(i + 1, 2));
                    if (hex.size() == 1 && body.mid(i + 1, 2).size() == 2) {
                        decoded.append(hex);
                        i += 2;
                    } else {
                        decoded.append(ch);
                    }
                }
                return decoded;
            }
            // fromBase64 skips characters outside its alphabet, so the line breaks in the body
            // need no removal.
            if (header.contains("base64"))
                return QByteArray::fromBase64(body);
            return body;
        }
        // Past the part just seen, to the start of the next part's header.
        const int next_line = message.indexOf('\n', body_end + 1);
        // body_end is the newline before the boundary, so the search from body_end + 1 finds the
        // end of the boundary line itself. Starting at body_end would find that same newline again
        // and take the boundary line for a header.
        if (body_end >= message.size() || next_line < 0)
            return std::nullopt;
        at = next_line + 1;
    }
    return std::nullopt;
}

// The order is the rule here: a byte-order mark beats any declared charset, and the charset from
// the MIME header beats the page's own meta tag. The cut flag matters only when no charset is
// known, in the strict UTF-8 trial.
QString decode(const QByteArray& bytes, bool cut, const QByteArray& declared = QByteArray())
{
    using text_codecs::Codec;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return text_codecs::decode_lenient(Codec::Utf8, bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool big_endian = bytes.startsWith("\xFE\xFF");
        return text_codecs::decode_utf16_strict(bytes.mid(2), big_endian, true).value_or(QString());
    }
    const QByteArray charset = declared.isEmpty() ? declared_charset(bytes) : declared.toLower();
    if (charset == "gbk" || charset == "gb2312" || charset == "x-gbk")
        return text_codecs::decode_lenient(Codec::Gbk, bytes);
    if (charset == "gb18030")
        return text_codecs::decode_lenient(Codec::Gb18030, bytes);
    if (charset == "big5")
        return text_codecs::decode_lenient(Codec::Big5, bytes);
    if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
        // A name the codecs do not know falls through to lenient UTF-8 at the end, not to the
        // guess between UTF-8 and GBK, because charset is not empty.
        if (const std::optional<QString> text = text_codecs::decode_by_name_lenient(charset, bytes))
            return *text;
    }
    if (charset.isEmpty()) {
        // The strict trial has to come first: it can refuse the bytes, while the lenient GBK
        // decoding after it always returns some text.
        if (const std::optional<QString> text = text_codecs::decode_strict(Codec::Utf8, bytes, cut))
            return *text;
        return text_codecs::decode_lenient(Codec::Gbk, bytes);
    }
    return text_codecs::decode_lenient(Codec::Utf8, bytes);
}

bool is_block(const QString& tag)
{
    // Table cells are in the list, so two neighbouring cells give two lines. The lookup is
    // case-sensitive and relies on parse having lowered the tag.
    static const QStringList blocks {
        QStringLiteral("p"),          QStringLiteral("div"),     QStringLiteral("br"),     QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),      QStringLiteral("h4"),     QStringLiteral("h5"),
        QStringLiteral("h6"),         QStringLiteral("li"),      QStringLiteral("ul"),     QStringLiteral("ol"),
        QStringLiteral("tr"),         QStringLiteral("td"),      QStringLiteral("th"),     QStringLiteral("table"),
        QStringLiteral("blockquote"), QStringLiteral("pre"),     QStringLiteral("hr"),     QStringLiteral("section"),
        QStringLiteral("article"),    QStringLiteral("header"),  QStringLiteral("footer"), QStringLiteral("body"),
        QStringLiteral("center"),     QStringLiteral("dt"),      QStringLiteral("dd"),     QStringLiteral("caption"),
        QStringLiteral("form"),       QStringLiteral("address"), QStringLiteral("nav"),    QStringLiteral("main"),
    };
    return blocks.contains(tag);
}

// Takes the reference without its "&" and ";". "#20013" and "#x4E2D" both give U+4E2D. An unknown
// name gives a null string, which tells parse to leave the source text alone.
QString entity(const QString& name)
{
    static const QHash<QString, QString> named {
        {QStringLiteral("nbsp"), QString(QChar(0x00A0))},   {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},     {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("mdash"), QString(QChar(0x2014))},  {QStringLiteral("ndash"), QString(QChar(0x2013))},
        {QStringLiteral("ldquo"), QString(QChar(0x201C))},  {QStringLiteral("rdquo"), QString(QChar(0x201D))},
        {QStringLiteral("lsquo"), QString(QChar(0x2018))},  {QStringLiteral("rsquo"), QString(QChar(0x2019))},
        {QStringLiteral("middot"), QString(QChar(0x00B7))}, {QStringLiteral("hellip"), QString(QChar(0x2026))},
        {QStringLiteral("copy"), QString(QChar(0x00A9))},   {QStringLiteral("reg"), QString(QChar(0x00AE))},
        {QStringLiteral("times"), QString(QChar(0x00D7))},  {QStringLiteral("ensp"), QString(QChar(0x2002))},
        {QStringLiteral("emsp"), QString(QChar(0x2003))},
    };
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                    : name.mid(1).toUInt(&ok, 10);
        // Zero, surrogates and values past U+10FFFF are no characters. The replacement character
        // is not null, so parse still substitutes it for the reference.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(0xFFFD));
        const char32_t point = code;
        // A code above 0xFFFF needs two QChars, which fromUcs4 produces.
        return QString::fromUcs4(&point, 1);
    }
    return named.value(name);
}

} // namespace

// Looks at no more than 4096 bytes, as many as kind_of_content is given, so the choice of reader
// and parse agree on the start of the same file.
bool is_mime_archive(const QByteArray& head)
{
    return head.left(64).toLower().startsWith("mime-version:")
        || (head.left(256).toLower().startsWith("from:") && head.left(4096).toLower().contains("mime-version:"));
}

TitleCandidates parse(const QByteArray& bytes, int max_lines, int max_chars, bool cut)
{
    QString page;
    QByteArray charset;
    if (is_mime_archive(bytes)) {
        const std::optional<QByteArray> html = html_part(bytes, charset);
        if (!html)
            return {};
        page = decode(*html, cut, charset);
    } else {
        page = decode(bytes, cut);
    }
    TitleCandidates candidates;
    QString line;
    bool line_is_h1 = false;
    // The second strip removes a space left at the cut: "ab cd ef" cut to 6 characters is "ab cd "
    // and is stored as "ab cd".
    const auto end_line = [&] {
        const QString text = unicode_text::strip(line);
        if (!text.isEmpty() && candidates.lines.size() < max_lines)
            candidates.lines.append(TextLine {unicode_text::strip(text.left(max_chars)), 0, line_is_h1});
        line.clear();
        line_is_h1 = false;
    };
    // Runs of white space collapse across calls too, because the test looks at the end of the line
    // built so far. A no-break space is not in the list and is kept.
    const auto add_text = [&line](QStringView text) {
        for (const QChar ch : text) {
            const bool space = ch == QLatin1Char(' ') || ch == QLatin1Char('\t') || ch == QLatin1Char('\n')
                || ch == QLatin1Char('\r') || ch == QLatin1Char('\f');
            if (space) {
                if (!line.isEmpty() && !line.endsWith(QLatin1Char(' ')))
                    line += QLatin1Char(' ');
            } else {
                line += ch;
            }
        }
    };
    QString title;
    bool in_title = false;
    int at = 0;
    while (at < page.size() && candidates.lines.size() < max_lines) {
        const QChar ch = page.at(at);
        if (ch == QLatin1Char('<')) {
            // Must come before the search for ">": a comment may hold whole tags, and ending it at
            // the first ">" would show its content as text.
            if (page.midRef(at, 4) == QLatin1String("<!--")) {
                const int end = page.indexOf(QLatin1String("-->"), at + 4);
                at = end < 0 ? page.size() : end + 3;
                continue;
            }
            const int end = page.indexOf(QLatin1Char('>'), at);
            if (end < 0)
                break;
            QString tag = page.mid(at + 1, end - at - 1).trimmed().toLower();
            at = end + 1;
            const bool closing = tag.startsWith(QLatin1Char('/'));
            if (closing)
                tag.remove(0, 1);
            int name_end = 0;
            // Stops at a space or slash, so "br/" gives "br". A doctype gives an empty name, which
            // matches nothing below and is dropped.
            while (name_end < tag.size()
                   && (tag.at(name_end).isLetterOrNumber() || tag.at(name_end) == QLatin1Char(':')))
                ++name_end;
            QString name = tag.left(name_end);
            // Word's HTML writes its own namespaced elements (o:p) that show as nothing.
            if (name.contains(QLatin1Char(':')))
                continue;
            if (!closing
                && (name == QLatin1String("script") || name == QLatin1String("style") || name == QLatin1String("head")
                    || name == QLatin1String("noscript") || name == QLatin1String("template"))) {
                // Their content is not shown; <head> ends at </head> or the body (title kept).
                if (name == QLatin1String("head"))
                    continue;
                // Script text may hold "<", so it is searched for its end tag and not parsed.
                // Parsing resumes at that end tag, which the !closing test above keeps from
                // starting another skip.
                const int close = page.indexOf(QStringLiteral("</%1").arg(name), at, Qt::CaseInsensitive);
                at = close < 0 ? page.size() : close;
                continue;
            }
            if (name == QLatin1String("title")) {
                in_title = !closing;
                continue;
            }
            if (is_block(name)) {
                // Runs before the h1 flag is set, since it stores the previous line and clears the
                // flag.
                end_line();
                if (!closing && name == QLatin1String("h1"))
                    line_is_h1 = true;
            }
            // Inline tags end here without breaking the line, so a word partly in bold stays
            // whole.
            continue;
        }
        int next = page.indexOf(QLatin1Char('<'), at);
        if (next < 0)
            next = page.size();
        QString text = page.mid(at, next - at);
        // Character references.
        for (int amp = text.indexOf(QLatin1Char('&')); amp >= 0; amp = text.indexOf(QLatin1Char('&'), amp + 1)) {
            // References are resolved only after the split at "<", so an escaped "&lt;" cannot
            // start a tag. The limit of 10 still admits the longest code point, "&#x10FFFF;".
            const int semicolon = text.indexOf(QLatin1Char(';'), amp);
            if (semicolon < 0 || semicolon - amp > 10)
                continue;
            const QString replacement = entity(text.mid(amp + 1, semicolon - amp - 1));
            if (replacement.isNull())
                continue;
            // The search goes on after the replaced character, so "&amp;lt;" becomes "&lt;" and is
            // not decoded twice.
            text.replace(amp, semicolon - amp + 1, replacement);
        }
        if (in_title)
            title += text;
        else
            add_text(text);
        at = next;
    }
    // Stores text that no block tag followed, such as the last line of a truncated page.
    end_line();
    candidates.property_title = unicode_text::strip(title.simplified()).left(max_chars);
    return candidates;
}

} // namespace html
