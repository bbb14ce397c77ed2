/*
 * Turns an OpenDocument text package into the lines of its body and, if asked, the title its
 * metadata states. read() fetches content.xml and hands it to parse_content() together with the
 * flag that says whether it was cut at its limit; meta.xml is looked at afterwards.
 * parse_content() makes one forward pass and keeps its place by element depth: it gathers style
 * parents, enters office:text, collects one paragraph at a time and stops at the end of the body
 * or at the paragraph limit. A style has to come before the paragraphs that use it, or its link to
 * Title is not yet known.
 */
#include "reader/odt/odt_reader.h"

#include "base/unicode_text.h"
#include "reader/zip_parts.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

namespace odt {
namespace {

const auto TEXT_NS = QLatin1String("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const auto OFFICE_NS = QLatin1String("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const auto STYLE_NS = QLatin1String("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const auto DC_NS = QLatin1String("http://purl.org/dc/elements/1.1/");
constexpr QChar SOFT_HYPHEN(0x00AD);

// Inside a paragraph: elements whose content is not the paragraph's text as shown.
bool is_left_out(QStringRef ns, QStringRef name)
{
    // Other text elements, such as spans and links, are walked through, so their characters join
    // the paragraph around them.
    if (ns == TEXT_NS)
        return name == QLatin1String("note") || name == QLatin1String("ruby-text");
    if (ns == OFFICE_NS)
        return name == QLatin1String("annotation");
    // draw:frame (images, text boxes), form controls and the like hold no text of the line.
    return ns != TEXT_NS;
}

// Outside paragraphs: containers whose paragraphs are the body's own.
bool holds_body_paragraphs(QStringRef ns, QStringRef name)
{
    // An element not named here, such as a table or the block of tracked changes, shuts out the
    // paragraphs inside it at any depth, because parse_content() passes the refusal down to its
    // children.
    return ns == TEXT_NS
        && (name == QLatin1String("list") || name == QLatin1String("list-item") || name == QLatin1String("list-header")
            || name == QLatin1String("section") || name == QLatin1String("index-body")
            || name == QLatin1String("soft-page-break"));
}

} // namespace

Paragraphs parse_content(const QByteArray& content_xml, int max_paragraphs, int max_chars, bool cut)
{
    Paragraphs result;
    QXmlStreamReader xml;
    xml.addData(content_xml);
    // The parser holds back text until it sees the next markup: a part cut at its limit would
    // lose the end of its last paragraph, which a lone '<' releases.
    if (cut)
        xml.addData(QByteArrayLiteral("<"));
    // Elements are matched by namespace URI, so the prefixes a file chooses do not matter.
    xml.setNamespaceProcessing(true);
    QHash<QString, QString> parent_style; // automatic style -> the style it derives from
    QString current_style;
    // Raised at each start and lowered at each end element; the other depths are values of this
    // one, remembered to recognise the matching end.
    int depth = 0;
    // 0 before the body, the depth of its element while inside, -1 once it has closed.
    int body_depth = 0; // of office:text
    int paragraph_depth = 0;
    // Depth of the outermost skipped element in the paragraph, 0 when nothing is being skipped.
    int left_out_depth = 0;
    QVector<bool> containers; // per element below office:text outside paragraphs: holds paragraphs
    QString text;
    TextLine line;
    // Follows a style up through its parents: with P1 derived from Title, the first hop tests P1
    // and the second finds Title. An unknown style gives an empty parent and ends the walk; the
    // limit of 8 names ends it for styles that derive from each other in a circle.
    const auto is_title_style = [&parent_style](QString style) {
        for (int hops = 0; hops < 8 && !style.isEmpty(); ++hops) {
            if (style == QLatin1String("Title"))
                return true;
            style = parent_style.value(style);
        }
        return false;
    };
    while (!xml.atEnd() && result.candidates.lines.size() < max_paragraphs) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringRef ns = xml.namespaceUri();
            const QStringRef name = xml.name();
            if (paragraph_depth != 0) {
                if (left_out_depth != 0)
                    continue;
                if (is_left_out(ns, name)) {
                    left_out_depth = depth;
                } else if (name == QLatin1String("s")) {
                    // A missing or unreadable count converts to 0 and is raised to 1, the meaning
                    // of a bare text:s; the upper bound keeps a huge count from filling memory.
                    const int count = xml.attributes().value(TEXT_NS, QStringLiteral("c")).toInt();
                    text += QString(std::clamp(count, 1, 1000), QLatin1Char(' '));
                } else if (name == QLatin1String("tab")) {
                    text += QLatin1Char('\t');
                } else if (name == QLatin1String("line-break")) {
                    text += QLatin1Char('\n');
                }
                continue;
            }
            if (body_depth == 0) {
                if (ns == OFFICE_NS && name == QLatin1String("text")) {
                    body_depth = depth;
                    containers.clear();
                } else if (ns == STYLE_NS && name == QLatin1String("style")) {
                    const QString style_name = xml.attributes().value(STYLE_NS, QStringLiteral("name")).toString();
                    const QString parent
                        = xml.attributes().value(STYLE_NS, QStringLiteral("parent-style-name")).toString();
                    if (!style_name.isEmpty() && !parent.isEmpty())
                        parent_style.insert(style_name, parent);
                }
                continue;
            }
            // Directly below office:text the stack is empty, and paragraphs there count.
            const bool in_container = containers.isEmpty() || containers.last();
            if (in_container && ns == TEXT_NS && (name == QLatin1String("p") || name == QLatin1String("h"))) {
                paragraph_depth = depth;
                text.clear();
                current_style = xml.attributes().value(TEXT_NS, QStringLiteral("style-name")).toString();
                line = TextLine();
                // A heading without a level converts to 0 and so is not a title by level, though
                // its style may still make it one.
                line.title_style = (name == QLatin1String("h")
                                    && xml.attributes().value(TEXT_NS, QStringLiteral("outline-level")).toInt() == 1)
                    || is_title_style(current_style);
                continue;
            }
            // One entry is pushed for each element here and popped at its end. Paragraphs and
            // their contents push nothing, which is why their ends must not pop. A list inside a
            // table gets false, since the table's own entry is false.
            containers.append(in_container && holds_body_paragraphs(ns, name));
        } else if (token == QXmlStreamReader::EndElement) {
            if (paragraph_depth != 0) {
                // Only the end of the element that began the skipping matches; the ends of
                // elements nested in it are deeper.
                if (depth == left_out_depth)
                    left_out_depth = 0;
                if (depth == paragraph_depth) {
                    paragraph_depth = 0;
                    text.remove(SOFT_HYPHEN);
                    // The first strip keeps leading blanks from using up the limit, the second
                    // removes a blank the cut leaves at the end: "ab cd" cut to 3 is "ab ", then
                    // "ab". An empty paragraph is appended too and counts towards max_paragraphs.
                    line.text = unicode_text::strip(unicode_text::strip(text).left(max_chars));
                    result.candidates.lines.append(line);
                }
            } else if (body_depth != 0) {
                if (depth == body_depth)
                    body_depth = -1; // the body is over; nothing after it counts
                else if (!containers.isEmpty())
                    containers.removeLast();
            }
            --depth;
        } else if (token == QXmlStreamReader::Characters) {
            if (paragraph_depth != 0 && left_out_depth == 0) {
                // White space collapses as ODF says (text:s and text:tab carry the kept ones).
                QString chunk = xml.text().toString();
                for (QChar& ch : chunk) {
                    if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QLatin1Char('\t'))
                        ch = QLatin1Char(' ');
                }
                // The test looks at the text gathered so far, not just this chunk, so a run of
                // blanks split between two spans still gives one space.
                for (const QChar ch : chunk) {
                    if (ch == QLatin1Char(' ') && text.endsWith(QLatin1Char(' ')))
                        continue;
                    text += ch;
                }
            }
        }
        if (body_depth < 0)
            break;
    }
    // With a cut part, a premature end is expected and is no fault; any other error is reported
    // when it left no lines at all.
    if (xml.hasError() && !(cut && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)) {
        // What was read before the fault stands as far as it goes.
        if (result.candidates.lines.isEmpty())
            result.error = QStringLiteral("malformed XML in content.xml at line %1, column %2: %3")
                               .arg(xml.lineNumber())
                               .arg(xml.columnNumber())
                               .arg(xml.errorString());
    } else if (paragraph_depth != 0 && cut && result.candidates.lines.size() < max_paragraphs) {
        // Cut by the size limit: what was read of the paragraph stands, as for .docx.
        text.remove(SOFT_HYPHEN);
        // Same steps as at a paragraph's regular end, which this one never reached.
        line.text = unicode_text::strip(unicode_text::strip(text).left(max_chars));
        result.candidates.lines.append(line);
    }
    return result;
}

QString parse_meta_title(const QByteArray& meta_xml)
{
    QXmlStreamReader xml(meta_xml);
    xml.setNamespaceProcessing(true);
    // The first dc:title wins. Malformed input ends the loop, so a fault before any title gives an
    // empty string.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.namespaceUri() == DC_NS
            && xml.name() == QLatin1String("title"))
            return unicode_text::strip(xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    return QString();
}

Paragraphs read(const QString& path, int max_paragraphs, int max_chars, bool with_title)
{
    const zip_parts::Part content = zip_parts::read(path, QStringLiteral("content.xml"), MAX_CONTENT_BYTES);
    // No data with an empty error means the package lacks the part; a non-empty error is passed on
    // as it is.
    if (!content.data) {
        Paragraphs failed;
        failed.error = content.error.isEmpty()
            ? QStringLiteral("'%1' has no content.xml: not an OpenDocument text").arg(path)
            : content.error;
        return failed;
    }
    Paragraphs paragraphs = parse_content(*content.data, max_paragraphs, max_chars, content.cut);
    if (with_title) {
        // The title is an extra: if meta.xml is missing or cannot be read, the paragraphs are
        // returned without it and no error is set.
        const zip_parts::Part meta = zip_parts::read(path, QStringLiteral("meta.xml"), MAX_META_BYTES);
        if (meta.data)
            paragraphs.candidates.property_title = parse_meta_title(*meta.data).left(max_chars);
    }
    return paragraphs;
}

} // namespace odt
