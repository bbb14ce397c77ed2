#include "reader/word/docx_title_parts.h"

#include "base/unicode_text.h"

#include <QXmlStreamReader>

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

DocxStyles parse_styles(const QByteArray& styles_xml)
{
    DocxStyles styles;
    QHash<QString, RawStyle> raw;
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
                raw.insert(style_id, RawStyle());
                const QStringRef is_default = xml.attributes().value(ns, QStringLiteral("default"));
                if (is_default == QLatin1String("1") || is_default == QLatin1String("true"))
                    styles.default_style_id = style_id;
            }
            continue;
        }
        if (in_defaults && name == QLatin1String("sz")) {
            styles.default_size_half_points = value.toInt();
            continue;
        }
        if (style_depth == 0)
            continue;
        RawStyle& style = raw[style_id];
        if (depth == style_depth + 1 && name == QLatin1String("name"))
            style.name = value.toString();
        else if (depth == style_depth + 1 && name == QLatin1String("basedOn"))
            style.based_on = value.toString();
        else if (depth == style_depth + 2 && name == QLatin1String("outlineLvl"))
            style.outline_level = value.toInt();
        else if (depth == style_depth + 2 && name == QLatin1String("sz"))
            style.size_half_points = value.toInt();
    }

    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        // Its own name counts, and the nearest outline level: Heading 2 may be based on Heading 1.
        DocxStyles::Style resolved;
        resolved.title = is_title_name(it->name);
        bool outline_known = false;
        QString id = it.key();
        for (int step = 0; step < MAX_BASED_ON && raw.contains(id); ++step) {
            const RawStyle& style = raw[id];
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
