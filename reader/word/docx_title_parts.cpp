#include "reader/word/docx_title_parts.h"

#include "base/unicode_text.h"

#include <QSet>
#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>

#include <cstring>
#include <optional>

namespace word {
namespace {

const auto W_NS = QLatin1String("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const auto W_STRICT_NS = QLatin1String("http://purl.oclc.org/ooxml/wordprocessingml/main");
const auto DC_NS = QLatin1String("http://purl.org/dc/elements/1.1/");
// How far basedOn is followed: styles can name each other in a loop.
constexpr int MAX_BASED_ON = 16;

bool is_w(QStringRef ns)
{
    return ns == W_NS || ns == W_STRICT_NS;
}

// Word keeps the built-in names in English whatever the language; Chinese templates of its own
// name theirs in Chinese.
bool is_title_name(const QString& name)
{
    QString key = name.toLower();
    key.remove(QLatin1Char(' '));
    return key == QLatin1String("title") || key == QLatin1String("heading1") || key == QStringLiteral("标题")
        || key == QStringLiteral("标题1");
}

struct RawStyle
{
    QString name;
    QString based_on;
    int outline_level = -1;
    int size_half_points = 0;
};

} // namespace

DocxStyles::Style DocxStyles::style(const QString& id) const
{
    return paragraph_styles.value(id.isEmpty() ? default_style_id : id);
}

namespace {

// The paragraph styles and document defaults of styles XML, as they come, each style with its
// own properties only.
struct RawStyles
{
    QHash<QString, RawStyle> styles;
    QString default_style_id;
    int default_size_half_points = 0;
};

RawStyles read_raw_styles(const QByteArray& styles_xml)
{
    RawStyles raw;
    QXmlStreamReader xml(styles_xml);
    // Where the reader is, from the root: only the few elements that matter are told apart.
    QString style_id; // of the paragraph style being read; empty outside one
    bool in_defaults = false;
    int depth = 0;
    int style_depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth == style_depth) {
                style_depth = 0;
                style_id.clear();
            }
            if (depth == 2)
                in_defaults = false;
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (!is_w(xml.namespaceUri()))
            continue;
        const QStringRef name = xml.name();
        const QString ns = xml.namespaceUri().toString();
        const QStringRef value = xml.attributes().value(ns, QStringLiteral("val"));
        if (depth == 2) {
            in_defaults = name == QLatin1String("docDefaults");
            if (name == QLatin1String("style")
                && xml.attributes().value(ns, QStringLiteral("type")) == QLatin1String("paragraph")) {
                style_depth = depth;
                style_id = xml.attributes().value(ns, QStringLiteral("styleId")).toString();
                raw.styles.insert(style_id, RawStyle());
                const QStringRef is_default = xml.attributes().value(ns, QStringLiteral("default"));
                if (is_default == QLatin1String("1") || is_default == QLatin1String("true"))
                    raw.default_style_id = style_id;
            }
            continue;
        }
        if (in_defaults && name == QLatin1String("sz")) {
            raw.default_size_half_points = value.toInt();
            continue;
        }
        if (style_depth == 0)
            continue;
        RawStyle& style = raw.styles[style_id];
        if (depth == style_depth + 1 && name == QLatin1String("name"))
            style.name = value.toString();
        else if (depth == style_depth + 1 && name == QLatin1String("basedOn"))
            style.based_on = value.toString();
        else if (depth == style_depth + 2 && name == QLatin1String("outlineLvl"))
            style.outline_level = value.toInt();
        else if (depth == style_depth + 2 && name == QLatin1String("sz"))
            style.size_half_points = value.toInt();
    }
    return raw;
}

DocxStyles resolve(const RawStyles& raw)
{
    DocxStyles styles;
    styles.default_style_id = raw.default_style_id;
    styles.default_size_half_points = raw.default_size_half_points;
    for (auto it = raw.styles.cbegin(); it != raw.styles.cend(); ++it) {
        // Its own name counts, and the nearest outline level: Heading 2 may be based on Heading 1.
        DocxStyles::Style resolved;
        resolved.title = is_title_name(it->name);
        bool outline_known = false;
        QString id = it.key();
        for (int step = 0; step < MAX_BASED_ON && raw.styles.contains(id); ++step) {
            const RawStyle& style = raw.styles[id];
            if (!outline_known && style.outline_level >= 0) {
                outline_known = true;
                resolved.title = resolved.title || style.outline_level == 0;
            }
            if (resolved.size_half_points == 0)
                resolved.size_half_points = style.size_half_points;
            id = style.based_on;
        }
        styles.paragraph_styles.insert(it.key(), resolved);
    }
    return styles;
}

// Where the root's children lie in styles XML, from a scan of its bytes that parses none of them,
// so that only the few a document uses are parsed. The scan gives up (nothing) on whatever it
// does not expect: another encoding, a document type, namespaces declared below the root,
// references or line breaks in the attributes it reads, markup that does not nest.
struct StylesIndex
{
    struct Slice
    {
        int begin = 0;
        int end = 0;
    };
    Slice root_start;
    QByteArray root_end; // the root's end tag
    QVector<Slice> defaults; // the w:docDefaults
    QHash<QByteArray, Slice> paragraph_styles; // the last paragraph style of each id
    QByteArray default_style_id;
    bool past_defaults = false; // a child that comes after the w:docDefaults has been seen whole
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_name_end(char c)
{
    return is_space(c) || c == '>' || c == '/';
}

// One start tag's name and attributes, the raw bytes of each.
struct Tag
{
    int name_begin = 0;
    int name_size = 0;
    QByteArray prefix;
    QByteArray local;
    struct Attribute
    {
        QByteArray prefix;
        QByteArray local;
        QByteArray value;
    };
    QVector<Attribute> attributes;
    bool empty = false; // <a/>
    int end = 0; // just past the '>'
};

QPair<QByteArray, QByteArray> split_name(const QByteArray& name)
{
    const int colon = name.indexOf(':');
    if (colon < 0)
        return {QByteArray(), name};
    return {name.left(colon), name.mid(colon + 1)};
}

// The start tag at `at` (just past its '<'); false when it is not one the scan can read.
bool read_tag(const QByteArray& data, int at, bool with_attributes, Tag& tag)
{
    const char* const bytes = data.constData();
    const int size = data.size();
    int i = at;
    while (i < size && !is_name_end(bytes[i]))
        ++i;
    if (i == at || i >= size)
        return false;
    tag.name_begin = at;
    tag.name_size = i - at;
    if (with_attributes) {
        const auto name = split_name(QByteArray::fromRawData(bytes + at, i - at));
        tag.prefix = name.first;
        tag.local = name.second;
        tag.attributes.clear();
    }
    for (;;) {
        while (i < size && is_space(bytes[i]))
            ++i;
        if (i >= size)
            return false;
        if (bytes[i] == '>') {
            tag.empty = false;
            tag.end = i + 1;
            return true;
        }
        if (bytes[i] == '/') {
            if (i + 1 >= size || bytes[i + 1] != '>')
                return false;
            tag.empty = true;
            tag.end = i + 2;
            return true;
        }
        const int name_begin = i;
        while (i < size && !is_space(bytes[i]) && bytes[i] != '=' && bytes[i] != '>' && bytes[i] != '/'
               && bytes[i] != '<')
            ++i;
        const int name_end = i;
        while (i < size && is_space(bytes[i]))
            ++i;
        if (name_end == name_begin || i >= size || bytes[i] != '=')
            return false;
        ++i;
        while (i < size && is_space(bytes[i]))
            ++i;
        if (i >= size || (bytes[i] != '"' && bytes[i] != '\''))
            return false;
        const char quote = bytes[i];
        const int value_begin = ++i;
        while (i < size && bytes[i] != quote) {
            if (bytes[i] == '<')
                return false;
            ++i;
        }
        if (i >= size)
            return false;
        if (!with_attributes) {
            if (name_end - name_begin >= 5 && std::memcmp(bytes + name_begin, "xmlns", 5) == 0)
                return false;
        } else {
            const QByteArray attribute_name = QByteArray::fromRawData(bytes + name_begin, name_end - name_begin);
            const QByteArray value = QByteArray::fromRawData(bytes + value_begin, i - value_begin);
            // Values the parser would rewrite are left to it.
            if (value.contains('&') || value.contains('\t') || value.contains('\n') || value.contains('\r'))
                return false;
            const auto split = split_name(attribute_name);
            tag.attributes.append({split.first, split.second, value});
        }
        ++i;
    }
}

// With `partial`, `data` may be the first bytes only: wherever the scan cannot go on, it returns
// the children it has seen whole instead of nothing.
std::optional<StylesIndex> index_styles(const QByteArray& data, bool partial = false)
{
    const char* const bytes = data.constData();
    const int size = data.size();
    StylesIndex index;
    QHash<QByteArray, QByteArray> namespaces; // prefix -> URI; the empty prefix for the default one
    QVector<QPair<int, int>> open; // where the names of the open elements lie
    int i = 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    else if (data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE") || data.left(4).contains('\0'))
        return std::nullopt;
    // An end tag's name, from `at` (just past "</"), against the innermost open element's.
    auto closes = [&](int at, int end) {
        int name_end = end;
        while (name_end > at && is_space(bytes[name_end - 1]))
            --name_end;
        const QPair<int, int> name = open.last();
        return name_end - at == name.second && std::memcmp(bytes + at, bytes + name.first, size_t(name.second)) == 0;
    };
    auto is_word = [&](const QByteArray& prefix) {
        const auto uri = namespaces.constFind(prefix);
        return uri != namespaces.cend() && (*uri == W_NS.data() || *uri == W_STRICT_NS.data());
    };
    // An attribute in the element's namespace, whatever prefix either is written with.
    auto attribute = [&](const Tag& tag, const QByteArray& local) {
        const QByteArray uri = namespaces.value(tag.prefix);
        for (const Tag::Attribute& a : tag.attributes) {
            if (a.local == local && !a.prefix.isEmpty() && namespaces.value(a.prefix) == uri)
                return a.value;
        }
        return QByteArray();
    };
    auto cut_short = [&]() -> std::optional<StylesIndex> {
        if (partial)
            return index;
        return std::nullopt;
    };
    Tag tag;
    bool root_done = false;
    while (!root_done) {
        const char* next = static_cast<const char*>(std::memchr(bytes + i, '<', size_t(size - i)));
        if (!next)
            return cut_short();
        const int at = int(next - bytes) + 1;
        if (at >= size)
            return cut_short();
        const QByteArray rest = QByteArray::fromRawData(bytes + at, size - at);
        auto skip_past = [&](const char* end_mark) {
            const int end = data.indexOf(end_mark, at);
            if (end < 0)
                return false;
            i = end + int(std::strlen(end_mark));
            return true;
        };
        if (rest.startsWith("?")) {
            // The declaration says which encoding; only UTF-8 is scanned.
            const int end = data.indexOf("?>", at);
            if (end < 0)
                return cut_short();
            const QByteArray instruction = data.mid(at, end - at).toLower();
            const int encoding = instruction.indexOf("encoding");
            if (encoding >= 0 && instruction.indexOf("utf-8", encoding) < 0)
                return cut_short();
            i = end + 2;
        } else if (rest.startsWith("!--")) {
            if (!skip_past("-->"))
                return cut_short();
        } else if (rest.startsWith("![CDATA[")) {
            if (!skip_past("]]>"))
                return cut_short();
        } else if (rest.startsWith("!")) {
            return cut_short();
        } else if (rest.startsWith("/")) {
            const int end = data.indexOf('>', at);
            if (end < 0 || open.isEmpty() || !closes(at + 1, end))
                return cut_short();
            open.removeLast();
            i = end + 1;
            if (open.isEmpty()) {
                index.root_end = data.mid(at - 1, end + 1 - (at - 1));
                root_done = true;
            }
        } else {
            const int depth = open.size() + 1;
            if (!read_tag(data, at, depth <= 2, tag))
                return cut_short();
            if (depth == 1) {
                index.root_start = {at - 1, tag.end};
                for (const Tag::Attribute& a : tag.attributes) {
                    if (a.prefix == "xmlns")
                        namespaces.insert(a.local, a.value);
                    else if (a.prefix.isEmpty() && a.local == "xmlns")
                        namespaces.insert(QByteArray(), a.value);
                }
            } else if (depth == 2) {
                for (const Tag::Attribute& a : tag.attributes) {
                    if (a.prefix == "xmlns" || (a.prefix.isEmpty() && a.local == "xmlns"))
                        return cut_short();
                    if (!a.prefix.isEmpty() && !namespaces.contains(a.prefix))
                        return cut_short();
                }
                if (!namespaces.contains(tag.prefix) && !tag.prefix.isEmpty())
                    return cut_short();
            }
            const bool word = depth == 2 && is_word(tag.prefix);
            // Where this child of the root ends is known when its end tag is found.
            const int begin = at - 1;
            i = tag.end;
            if (!tag.empty) {
                open.append({tag.name_begin, tag.name_size});
                if (depth == 2) {
                    // Its end is the first end tag of its name: the scan steps from '<' to '<', and
                    // gives up on markup inside that could hide or nest one.
                    const char* const name = bytes + tag.name_begin;
                    const int length = tag.name_size;
                    for (;;) {
                        const char* lt = static_cast<const char*>(std::memchr(bytes + i, '<', size_t(size - i)));
                        if (!lt)
                            return cut_short();
                        const int pos = int(lt - bytes) + 1;
                        if (pos + length + 1 >= size || bytes[pos] == '!' || bytes[pos] == '?')
                            return cut_short();
                        const bool closing = bytes[pos] == '/';
                        const int name_at = closing ? pos + 1 : pos;
                        i = pos;
                        if (name_at + length >= size || std::memcmp(bytes + name_at, name, size_t(length)) != 0
                            || !is_name_end(bytes[name_at + length]))
                            continue;
                        if (!closing)
                            return cut_short();
                        const char* gt = static_cast<const char*>(
                            std::memchr(bytes + name_at + length, '>', size_t(size - name_at - length)));
                        if (!gt)
                            return cut_short();
                        i = int(gt - bytes) + 1;
                        open.removeLast();
                        break;
                    }
                }
            }
            if (word) {
                const StylesIndex::Slice slice {begin, i};
                if (tag.local != "docDefaults")
                    index.past_defaults = true;
                if (tag.local == "docDefaults") {
                    index.defaults.append(slice);
                } else if (tag.local == "style" && attribute(tag, "type") == "paragraph") {
                    const QByteArray id = attribute(tag, "styleId");
                    index.paragraph_styles.insert(id, slice);
                    const QByteArray is_default = attribute(tag, "default");
                    if (is_default == "1" || is_default == "true")
                        index.default_style_id = id;
                }
            }
        }
    }
    return index;
}

} // namespace

DocxStyles parse_styles(const QByteArray& styles_xml)
{
    return resolve(read_raw_styles(styles_xml));
}

namespace {

// The styles of `style_ids` and those they are based on, taken from the slices of `index` and
// parsed as the whole would be. With `all_needed`, nothing unless every one of them (and the
// default style, when an empty id asks for it) is in the index: the index is of a part's first
// bytes, and the rest may hold them.
std::optional<DocxStyles>
take_styles(const QByteArray& styles_xml, const StylesIndex& index, const QStringList& style_ids, bool all_needed)
{
    const QByteArray root_start = styles_xml.mid(index.root_start.begin, index.root_start.end - index.root_start.begin);
    QByteArray root_end = index.root_end;
    if (root_end.isEmpty()) {
        // Not reached yet: the end tag of the root's name.
        int name_end = 1;
        while (name_end < root_start.size() && !is_name_end(root_start.at(name_end)))
            ++name_end;
        root_end = "</" + root_start.mid(1, name_end - 1) + '>';
    }
    QByteArray part = root_start;
    for (const StylesIndex::Slice& slice : index.defaults)
        part.append(styles_xml.constData() + slice.begin, slice.end - slice.begin);
    // The ids still to take, as styles.xml spells them; an empty id asks for the default style.
    QVector<QByteArray> wanted;
    for (const QString& id : style_ids) {
        if (id.isEmpty() && index.default_style_id.isEmpty() && all_needed)
            return std::nullopt;
        wanted.append(id.isEmpty() ? index.default_style_id : id.toUtf8());
    }
    QSet<QByteArray> taken;
    for (int i = 0; i < wanted.size(); ++i) {
        const QByteArray id = wanted.at(i);
        if (taken.contains(id))
            continue;
        const auto slice = index.paragraph_styles.constFind(id);
        if (slice == index.paragraph_styles.cend()) {
            if (all_needed)
                return std::nullopt;
            continue;
        }
        taken.insert(id);
        const QByteArray bytes = styles_xml.mid(slice->begin, slice->end - slice->begin);
        part.append(bytes);
        // What it is based on, found by a parse of its own.
        for (const RawStyle& style : read_raw_styles(root_start + bytes + root_end).styles) {
            if (!style.based_on.isEmpty())
                wanted.append(style.based_on.toUtf8());
        }
    }
    part.append(root_end);
    RawStyles raw = read_raw_styles(part);
    raw.default_style_id = QString::fromUtf8(index.default_style_id);
    return resolve(raw);
}

} // namespace

DocxStyles parse_styles(const QByteArray& styles_xml, const QStringList& style_ids)
{
    const std::optional<StylesIndex> index = index_styles(styles_xml);
    if (!index)
        return parse_styles(styles_xml);
    return *take_styles(styles_xml, *index, style_ids, /*all_needed=*/false);
}

std::optional<DocxStyles> parse_styles_from_start(const QByteArray& start, const QStringList& style_ids)
{
    const std::optional<StylesIndex> index = index_styles(start, /*partial=*/true);
    // The defaults come first; until a child after them is seen, more of them may follow.
    if (!index || index->root_start.end == 0 || !index->past_defaults)
        return std::nullopt;
    return take_styles(start, *index, style_ids, /*all_needed=*/true);
}

QString parse_core_title(const QByteArray& core_xml)
{
    QXmlStreamReader xml(core_xml);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.namespaceUri() == DC_NS
            && xml.name() == QLatin1String("title")) {
            const QString title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            return xml.hasError() ? QString() : unicode_text::strip(title);
        }
    }
    return QString();
}

} // namespace word
