/*
 * Turns RTF source into plain paragraphs, each with its largest font size and a mark for top-level
 * outline headings, and picks up the document title from the \info group. Both parse functions end
 * in Parser::run, which pulls bytes through next_byte and splits them into braces, control words,
 * control symbols and text. Braces save and restore a State, whose mode decides whether text is
 * kept and where it goes. Text bytes wait in m_pending until something forces them to be decoded
 * with the code page of their font; append then adds the result to the paragraph or the title.
 * end_paragraph turns the gathered text into a line, and reading stops once enough lines exist.
 */
#include "reader/rtf/rtf_reader.h"

#include "base/text_codecs.h"
#include "base/unicode_text.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <climits>
#include <utility>

namespace rtf {
namespace {

constexpr int MAX_GROUP_DEPTH = 4096;
// The source is asked for this much at a time; the scan limit is checked only between chunks, so a
// read may pass it by up to one chunk.
constexpr qint64 CHUNK_BYTES = 64 * 1024;

// What a group is to the reader.
enum class Mode : quint8 {
    Body,
    Skip, // a destination that is no body text
    FontTable,
    Info,
    Title, // \info's \title
};

// The settings that belong to a group: saved at "{" and put back at "}", so a skipped destination
// or a font change ends with its group. Table and outline settings are not here but in Parser,
// because \pard resets them, not a brace.
struct State
{
    Mode mode = Mode::Body;
    int uc = 1; // fallback characters after \uN
    int font = -1;
    int associated_font = -1; // \af, the font of double-byte text after \dbch
    bool double_byte = false;
    bool hidden = false;
    int size_half_points = 24;
};

// Destinations whose text is not the body's. \* marks the rest.
bool is_skipped_destination(const QByteArray& word)
{
    static const char* const skipped[] = {
        "colortbl",
        "stylesheet",
        "pict",
        "object",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "fldinst",
        "pntext",
        "pntxta",
        "pntxtb",
        "listtext",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "themedata",
        "colorschememapping",
        "datastore",
        "latentstyles",
        "xmlnstbl",
        "mmathPr",
        "revtbl",
        "filetbl",
        "pgdsctbl",
        "generator",
        "annotation",
        "atnid",
        "atnauthor",
        "shpinst",
        "nonshppict",
        "bkmkstart",
        "bkmkend",
        "txe",
        "xe",
        "tc",
        "template",
        "comment",
        "private",
        "userprops",
        "docvar",
        "ftnsep",
        "ftnsepc",
        "ftncn",
        "aftnsep",
        "aftnsepc",
        "aftncn",
        "background",
        "shppict",
        "sp",
        "sn",
        "sv",
        "objdata",
        "shprslt",
        "shptxt",
    };
    for (const char* name : skipped) {
        // The comparison is case-sensitive, as RTF control words are: "mmathPr" matches only in
        // this spelling.
        if (word == name)
            return true;
    }
    return false;
}

// Windows code pages of the \fcharset values.
int code_page_of_charset(int charset, int document_code_page)
{
    switch (charset) {
    case 0:
        // "ANSI": Windows-1252, except where the document declares a Chinese, Japanese or Korean
        // code page, as the web systems that export RTF of their own do for GBK text in a font
        // they label ANSI.
        return document_code_page == 936 || document_code_page == 950 || document_code_page == 932
                || document_code_page == 949
            ? document_code_page
            : 1252;
    case 1:
        // The answer depends on the document's code page known at the time of the call, here and
        // in the cases for 0 and for unlisted values.
        return document_code_page;
    case 2:
        return 1252; // Symbol: its bytes are glyphs, shown as Latin-1 would
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return document_code_page;
    }
}

QString decode(int code_page, const QByteArray& bytes)
{
    using text_codecs::Codec;
    switch (code_page) {
    case 936:
        return text_codecs::decode_lenient(Codec::Gbk, bytes);
    case 54936:
        return text_codecs::decode_lenient(Codec::Gb18030, bytes);
    case 950:
        return text_codecs::decode_lenient(Codec::Big5, bytes);
    case 65001:
        return text_codecs::decode_lenient(Codec::Utf8, bytes);
    case 10000:
        return text_codecs::decode_by_name_lenient("macintosh", bytes).value_or(QString());
    default:
        break;
    }
    // Builds a converter name from the number: 437 gives "ibm-437", 1252 gives "windows-1252".
    const QByteArray name
        = (code_page == 437 || code_page == 850 ? "ibm-" : "windows-") + QByteArray::number(code_page);
    if (const std::optional<QString> text = text_codecs::decode_by_name_lenient(name, bytes))
        return *text;
    // A code page without a converter still gives text: Latin-1 maps each byte to one character,
    // so nothing is lost in length, though letters may differ.
    return text_codecs::decode_lenient(Codec::Latin1, bytes);
}

class Parser
{
public:
    Parser(const Source& source, int max_paragraphs, int max_chars)
        : m_source(source)
        , m_max_paragraphs(max_paragraphs)
        , m_max_chars(max_chars)
    {
    }

    // Works once per object: the read position, the group stack and the result are not reset.
    Paragraphs run();

private:
    // The next byte as 0 to 255, or -1 at the end of the input, on a read failure or once the scan
    // limit is reached. The unsigned cast keeps byte 0xFF apart from -1.
    int next_byte()
    {
        if (m_at == m_buffer.size()) {
            if (m_scanned >= MAX_SCANNED_BYTES)
                return -1;
            m_buffer.resize(int(CHUNK_BYTES));
            const qint64 got = m_source(m_buffer.data(), CHUNK_BYTES);
            if (got <= 0) {
                // Leaves the buffer empty with m_at at its end, so a further call comes back to
                // the refill instead of reading stale bytes.
                m_buffer.clear();
                m_at = 0;
                return -1;
            }
            m_buffer.truncate(int(got));
            m_scanned += got;
            m_at = 0;
        }
        return static_cast<unsigned char>(m_buffer.at(m_at++));
    }
    // Valid only straight after a next_byte that returned a byte: a refill discards the previous
    // chunk, but the byte just returned is always still in the buffer.
    void put_back() { --m_at; }

    int code_page() const
    {
        // The associated font counts only between \dbch and the next \loch or \hich. A group that
        // chose no font uses the \deff one, and a font without an entry in the table falls back to
        // the document's code page.
        const int font = m_state.double_byte && m_state.associated_font >= 0 ? m_state.associated_font : m_state.font;
        const auto found = m_font_code_pages.constFind(font >= 0 ? font : m_default_font);
        return found != m_font_code_pages.constEnd() ? found.value() : m_code_page;
    }
    bool takes_text() const
    {
        return (m_state.mode == Mode::Body && !m_state.hidden) || m_state.mode == Mode::Title
            || m_state.mode == Mode::FontTable;
    }
    // Decodes the waiting bytes as one run, since a double-byte character may arrive as two
    // separate \'hh. append files the text by the mode in force at that moment, so run calls this
    // before a brace changes the state.
    void flush_bytes()
    {
        if (m_pending.isEmpty())
            return;
        append(decode(m_pending_code_page, m_pending));
        m_pending.clear();
    }
    void append_byte(char byte)
    {
        if (!takes_text())
            return;
        if (m_state.mode == Mode::FontTable)
            return; // font names are not needed
        // One run has one code page. With \'d6 waiting under 936, a byte in a font of code page
        // 1252 first sends the waiting run off to be decoded as 936.
        if (!m_pending.isEmpty() && m_pending_code_page != code_page())
            flush_bytes();
        m_pending_code_page = code_page();
        m_pending.append(byte);
    }
    void append(const QString& text)
    {
        if (m_state.mode == Mode::Title) {
            // The length is checked before adding, so the title can pass the limit by the last
            // piece added.
            if (m_title.size() < m_max_chars)
                m_title += text;
        } else if (m_state.mode == Mode::Body && !m_state.hidden) {
            // Twice the limit is gathered because end_paragraph strips leading blanks before it
            // cuts to m_max_chars; the cap still bounds the memory of an endless paragraph.
            if (m_text.size() < m_max_chars * 2)
                m_text += text;
            m_paragraph_size = std::max(m_paragraph_size, m_state.size_half_points);
        }
    }
    void append_char(QChar ch)
    {
        // Bytes that came earlier must be decoded first, or this character would land in front of
        // them.
        flush_bytes();
        append(QString(ch));
    }
    void end_paragraph()
    {
        flush_bytes();
        // Paragraphs inside a table give no line and do not count towards the limit; their text is
        // dropped below. Empty paragraphs outside a table do give a line, with size 0.
        if (!m_in_table) {
            TextLine line;
            // The inner strip keeps leading blanks from using up the limit; the outer one removes
            // a blank left at the end by the cut.
            line.text = unicode_text::strip(unicode_text::strip(m_text).left(m_max_chars));
            // RTF gives sizes in half points: \fs44 becomes 22 points.
            line.font_size = m_paragraph_size / 2.0;
            line.title_style = m_outline_level == 0;
            m_result.candidates.lines.append(line);
        }
        m_text.clear();
        m_paragraph_size = 0;
    }
    void control_word(const QByteArray& word, bool has_parameter, int parameter);
    void control_symbol(int symbol);
    // A character of text arrived: the fallback of a \uN is skipped first.
    bool consume_fallback()
    {
        if (m_fallback_left > 0) {
            --m_fallback_left;
            return true;
        }
        return false;
    }

    // Held by reference, so the source must outlive the parser.
    const Source& m_source;
    const int m_max_paragraphs;
    const int m_max_chars;
    QByteArray m_buffer;
    int m_at = 0;
    qint64 m_scanned = 0;

    Paragraphs m_result;
    QVector<State> m_stack;
    State m_state;
    // Line ends leave this set, so a destination word may stand on the line after its brace; any
    // other token clears it.
    bool m_group_start = false; // the last token opened a group
    int m_fallback_left = 0;
    int m_code_page = 1252;
    int m_default_font = -1;
    int m_font_entry = -1; // in the font table: the font being defined
    QHash<int, int> m_font_code_pages;
    QByteArray m_pending; // \'hh and 8-bit bytes not yet decoded
    int m_pending_code_page = 1252;
    QString m_text;
    QString m_title;
    int m_paragraph_size = 0;
    bool m_in_table = false;
    int m_outline_level = -1;
};

void Parser::control_word(const QByteArray& word, bool has_parameter, int parameter)
{
    // Read and cleared in one step, so that every early return below leaves it cleared for the
    // next token.
    const bool group_start = std::exchange(m_group_start, false);
    // Comes before the mode checks because binary data in a skipped picture may contain braces or
    // backslashes, which would upset the group stack if read as RTF.
    if (word == "bin") {
        // Binary data follows the word, wherever it stands: skipped unread.
        for (int i = 0; i < parameter && next_byte() >= 0; ++i) { }
        return;
    }
    if (m_state.mode == Mode::Skip)
        return;
    if (m_state.mode == Mode::FontTable) {
        if (word == "f" && has_parameter) {
            m_font_entry = parameter;
        } else if (word == "fcharset" && m_font_entry >= 0) {
            // The code page is settled here, so a later \ansicpg does not change fonts already
            // listed. After \ansicpg936, \f0\fcharset0 is stored as 936 and \f1\fcharset161 as
            // 1253.
            m_font_code_pages.insert(m_font_entry, code_page_of_charset(parameter, m_code_page));
        } else if (word == "cpg" && m_font_entry >= 0 && parameter > 0) {
            m_font_code_pages.insert(m_font_entry, parameter);
        } else if (group_start && word != "f") {
            // \panose, \falt and the like: no charset of ours inside.
            if (is_skipped_destination(word) || word == "panose" || word == "falt" || word == "fontemb"
                || word == "fontfile")
                m_state.mode = Mode::Skip;
        }
        return;
    }
    if (m_state.mode == Mode::Info) {
        // Each property has a group of its own inside \info. \title turns its group into Title,
        // another word turns its group into Skip, and the closing brace returns to Info for the
        // next property.
        m_state.mode = group_start && word == "title" ? Mode::Title : Mode::Skip;
        return;
    }
    if (group_start) {
        if (word == "fonttbl") {
            m_state.mode = Mode::FontTable;
            return;
        }
        if (word == "info") {
            m_state.mode = Mode::Info;
            return;
        }
    }
    // Not tied to the start of a group: wherever the word stands, the rest of its group is
    // dropped.
    if (is_skipped_destination(word)) {
        m_state.mode = Mode::Skip;
        return;
    }
    if (word == "u" && has_parameter) {
        if (consume_fallback())
            return;
        const int unit = parameter < 0 ? parameter + 65536 : parameter;
        append_char(QChar(static_cast<char16_t>(unit)));
        m_fallback_left = m_state.uc;
        return;
    }
    // Any other word ends a fallback (RTF 1.9: a control word counts as one character of it).
    if (consume_fallback())
        return;
    if (word == "par" || word == "sect") {
        end_paragraph();
    } else if (word == "pard") {
        m_in_table = false;
        m_outline_level = -1;
    } else if (word == "intbl") {
        m_in_table = true;
    } else if (word == "cell" || word == "row" || word == "nestcell" || word == "nestrow") {
        // A cell's text ends in \cell rather than \par, so it is discarded here; otherwise it
        // would run into the first paragraph after the table.
        if (m_in_table) {
            flush_bytes();
            m_text.clear();
        }
    } else if (word == "outlinelevel") {
        m_outline_level = parameter;
    } else if (word == "line" || word == "page") {
        append_char(QLatin1Char('\n'));
    } else if (word == "tab") {
        append_char(QLatin1Char('\t'));
    } else if (word == "emdash") {
        append_char(QChar(0x2014));
    } else if (word == "endash") {
        append_char(QChar(0x2013));
    } else if (word == "emspace") {
        append_char(QChar(0x2003));
    } else if (word == "enspace") {
        append_char(QChar(0x2002));
    } else if (word == "qmspace") {
        append_char(QChar(0x2005));
    } else if (word == "bullet") {
        append_char(QChar(0x2022));
    } else if (word == "lquote") {
        append_char(QChar(0x2018));
    } else if (word == "rquote") {
        append_char(QChar(0x2019));
    } else if (word == "ldblquote") {
        append_char(QChar(0x201C));
    } else if (word == "rdblquote") {
        append_char(QChar(0x201D));
    } else if (word == "ansicpg" && parameter > 0) {
        m_code_page = parameter;
    } else if (word == "mac") {
        m_code_page = 10000;
    } else if (word == "pc") {
        m_code_page = 437;
    } else if (word == "pca") {
        m_code_page = 850;
    } else if (word == "deff") {
        m_default_font = parameter;
    } else if (word == "f") {
        m_state.font = parameter;
    } else if (word == "af") {
        m_state.associated_font = parameter;
    } else if (word == "dbch") {
        m_state.double_byte = true;
    } else if (word == "loch" || word == "hich") {
        m_state.double_byte = false;
    } else if (word == "uc") {
        m_state.uc = std::clamp(parameter, 0, 16);
    } else if (word == "v") {
        // \v and \v1 hide text, \v0 shows it again.
        m_state.hidden = !has_parameter || parameter != 0;
    } else if (word == "fs" && parameter > 0) {
        m_state.size_half_points = parameter;
    } else if (word == "plain") {
        m_state.hidden = false;
        // 24 half points, or 12 points, the same default a new State has.
        m_state.size_half_points = 24;
    }
}

void Parser::control_symbol(int symbol)
{
    const bool group_start = std::exchange(m_group_start, false);
    if (symbol == '*') {
        if (group_start || m_state.mode != Mode::Skip)
            m_state.mode = Mode::Skip;
        return;
    }
    if (m_state.mode == Mode::Skip)
        return;
    if (symbol == '\'') {
        const auto hex = [](int c) {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        const int high = hex(next_byte());
        const int low = hex(next_byte());
        if (high < 0 || low < 0)
            return;
        if (consume_fallback())
            return;
        append_byte(static_cast<char>(high * 16 + low));
        return;
    }
    if (consume_fallback())
        return;
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        // Goes in as a byte, not a finished character: in GBK and Big5 the second byte of a
        // character can have the value of a backslash or a brace, and it has to join the lead byte
        // waiting in m_pending.
        append_byte(static_cast<char>(symbol));
        break;
    case '~':
        append_char(QChar(0x00A0));
        break;
    case '_':
        append_char(QChar(0x2011));
        break;
    case '\n':
    case '\r':
        end_paragraph(); // "\" before a line end is \par
        break;
    default:
        break; // \- (an optional hyphen, not shown), \|, \: and the like
    }
}

Paragraphs Parser::run()
{
    // The document's group, whose first word is \rtf.
    if (next_byte() != '{' || m_buffer.mid(m_at, 4) != "\\rtf") {
        m_result.not_rtf = true;
        return m_result;
    }
    // Stands for the document's opening brace, already read above; when its closing brace takes
    // this entry off, the stack is empty and reading ends.
    m_stack.append(State());
    m_group_start = true;
    while (m_result.candidates.lines.size() < m_max_paragraphs) {
        const int c = next_byte();
        if (c < 0)
            break;
        if (c == '{') {
            flush_bytes();
            if (m_stack.size() >= MAX_GROUP_DEPTH) {
                m_state.mode = Mode::Skip; // too deep for any real document: its content is dropped
            }
            m_stack.append(m_state);
            m_group_start = true;
            m_fallback_left = 0;
        } else if (c == '}') {
            flush_bytes();
            m_group_start = false;
            m_fallback_left = 0;
            if (m_stack.isEmpty())
                break;
            // Must run before the state is restored, while the mode still says Title. A nested
            // group inside the title also stores what has come so far; the outer brace then stores
            // the full text.
            if (m_state.mode == Mode::Title)
                m_result.candidates.property_title = unicode_text::strip(m_title);
            m_state = m_stack.takeLast();
            if (m_stack.isEmpty())
                break; // the document's group is closed
        } else if (c == '\\') {
            const int first = next_byte();
            if (first < 0)
                break;
            if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) {
                QByteArray word(1, char(first));
                int next = next_byte();
                // Reads letters, then an optional minus, then digits: "\fs44Title" gives the word
                // "fs", the parameter 44 and a next byte of "T".
                while (((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) && word.size() < 32) {
                    word.append(char(next));
                    next = next_byte();
                }
                bool negative = false;
                if (next == '-') {
                    negative = true;
                    next = next_byte();
                }
                bool has_parameter = false;
                qint64 parameter = 0;
                int digits = 0;
                while (next >= '0' && next <= '9') {
                    // Ten digits already go beyond an int yet fit in qint64; further digits are
                    // consumed without being added, so the sum cannot overflow before the clamp.
                    if (digits++ < 10)
                        parameter = parameter * 10 + (next - '0');
                    has_parameter = true;
                    next = next_byte();
                }
                // A space after a control word belongs to the word and is swallowed; any other
                // byte is the start of the next token and goes back. At the end of the input there
                // is nothing to put back.
                if (next != ' ' && next >= 0)
                    put_back();
                const int value = int(std::clamp<qint64>(negative ? -parameter : parameter, INT_MIN, INT_MAX));
                control_word(word, has_parameter, value);
            } else {
                control_symbol(first);
            }
        } else if (c == '\r' || c == '\n') {
            // Line ends in RTF source carry nothing.
        } else {
            m_group_start = false;
            if (m_state.mode == Mode::Skip || consume_fallback())
                continue;
            // Other control characters are dropped. Plain bytes join the same run as \'hh bytes,
            // so a double-byte character may have its second byte written as an ordinary letter.
            if (c == '\t')
                append_char(QLatin1Char('\t'));
            else if (c >= 0x20)
                append_byte(static_cast<char>(c));
        }
    }
    // A document that ends (or is cut) inside its paragraph gives what it has.
    flush_bytes();
    // The blank check avoids an empty last line when the text ended cleanly after \par, and the
    // count check keeps the result within the limit.
    if (m_result.candidates.lines.size() < m_max_paragraphs && !unicode_text::strip(m_text).isEmpty())
        end_paragraph();
    // Covers input that stops inside the title, where no closing brace has stored it.
    if (m_state.mode == Mode::Title && m_result.candidates.property_title.isEmpty())
        m_result.candidates.property_title = unicode_text::strip(m_title);
    return m_result;
}

} // namespace

Paragraphs parse(const Source& source, int max_paragraphs, int max_chars)
{
    Parser parser(source, max_paragraphs, max_chars);
    return parser.run();
}

Paragraphs parse(const QByteArray& bytes, int max_paragraphs, int max_chars)
{
    qint64 at = 0;
    const Source source = [&bytes, &at](char* data, qint64 size) {
        // Zero once all bytes are handed out, which next_byte takes as the end of the input.
        const qint64 n = std::min<qint64>(size, bytes.size() - at);
        std::copy_n(bytes.constData() + at, n, data);
        at += n;
        return n;
    };
    return parse(source, max_paragraphs, max_chars);
}

} // namespace rtf
