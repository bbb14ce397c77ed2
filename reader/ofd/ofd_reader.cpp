/*
 * Finds the first page of the first document in an OFD package and rebuilds its visible text as
 * lines with their sizes. read() follows the chain of names from OFD.xml to the document part to
 * the page content, fetching each part through a callback, so the logic does not depend on how the
 * package is stored. parse_content() turns text objects into positioned runs in page millimetres;
 * runs of the page and of its templates are pooled before lines_of() sorts them into lines. That
 * pooling has to come first, so that a template's label and the value beside it end up in one
 * line.
 */
#include "reader/ofd/ofd_reader.h"

#include "base/unicode_text.h"
#include "reader/zip_parts.h"

#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace ofd {
namespace {

// Page coordinates are in millimetres, 25.4 to the inch; a size of 3.5 becomes about 9.92 points.
constexpr double POINTS_PER_MM = 72.0 / 25.4;
// Counted for each content part parsed, as every parse_content() call starts its own list.
constexpr int MAX_RUNS = 200000;
constexpr int MAX_TEMPLATES = 8;

// A path of the package from one given relative to the part `base` that names it ("/" starts
// at the root), without a leading "/", "." and ".." resolved.
QString resolve(const QString& base, const QString& location)
{
    // With base "Doc_0/Document.xml", "Pages/P0/Content.xml" gives "Doc_0/Pages/P0/Content.xml"
    // and "../Res/a.xml" gives "Res/a.xml".
    QString path = location.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    if (!path.startsWith(QLatin1Char('/'))) {
        parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            parts.removeLast(); // the part's own name
    }
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // A ".." at the root is dropped, so the result cannot climb out of the package.
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << piece;
    }
    return parts.join(QLatin1Char('/'));
}

QVector<double> numbers(const QStringRef& text)
{
    // All or nothing: one bad piece empties the list, so the callers' size checks fail and their
    // defaults stay, instead of later values sliding into the wrong place.
    QVector<double> values;
    for (const QStringRef& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = piece.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return {};
        values << value;
    }
    return values;
}

// DeltaX and DeltaY: numbers, where "g N d" stands for N times d.
QVector<double> deltas(const QStringRef& text, int wanted)
{
    // "g 3 5 2" gives 5, 5, 5, 2. At most `wanted` values are made, which also bounds a group with
    // a huge count.
    QVector<double> values;
    const QVector<QStringRef> pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < pieces.size() && values.size() < wanted; ++i) {
        if (pieces.at(i) == QLatin1String("g") && i + 2 < pieces.size()) {
            const int count = pieces.at(i + 1).toInt();
            const double value = pieces.at(i + 2).toDouble();
            for (int k = 0; k < count && values.size() < wanted; ++k)
                values << value;
            i += 2;
            continue;
        }
        bool ok = false;
        const double value = pieces.at(i).toDouble(&ok);
        // A bad piece becomes 0 rather than being skipped, so the values after it keep belonging
        // to their own characters.
        values << (ok && std::isfinite(value) ? value : 0.0);
    }
    return values;
}

bool is_wide(char32_t cp)
{
    // Decides two things: whether a character without a given advance takes a full or a half size
    // in add_code(), and whether lines_of() may put a space next to it.
    return (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3)
        || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60)
        || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

bool is_wide_at(const QString& text, bool last)
{
    if (text.isEmpty())
        return false;
    // Two UTF-16 units are taken because a character above U+FFFF fills both as a surrogate pair;
    // if they hold two characters, the one at the outer edge is picked.
    const QVector<uint> points = (last ? text.right(2) : text.left(2)).toUcs4();
    return !points.isEmpty() && is_wide(last ? points.last() : points.first());
}

struct Matrix
{
    // The default is the identity, which leaves points and sizes unchanged when an object has no
    // usable CTM.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    double x(double px, double py) const { return a * px + c * py + e; }
    double y(double px, double py) const { return b * px + d * py + f; }
    // Square root of the area factor, so one number serves when the axes differ: 2 across and 0.5
    // down give 1. The absolute value keeps mirrored text at a positive size.
    double scale() const { return std::sqrt(std::abs(a * d - b * c)); }
};

// The text object being read.
struct TextObject
{
    // Added after the CTM has been applied, so the matrix does not scale this offset.
    double left = 0, top = 0; // of its Boundary on the page
    Matrix ctm;
    double size = 0; // in its own units
    // Written by add_code() after each run and set back to 0 with each new TextObject.
    double next_x = 0, next_y = 0; // where a TextCode without X or Y goes on
};

void add_code(const TextObject& object,
              const QXmlStreamAttributes& attributes,
              const QString& text,
              QVector<Run>& runs,
              TextObject& state)
{
    // Code points, not UTF-16 units, because each character has one advance. An empty TextCode
    // returns here and leaves the position where it was.
    const QVector<uint> points = text.toUcs4();
    if (points.isEmpty() || runs.size() >= MAX_RUNS)
        return;
    bool has_x = false, has_y = false;
    const double x0 = attributes.value(QStringLiteral("X")).toDouble(&has_x);
    const double y0 = attributes.value(QStringLiteral("Y")).toDouble(&has_y);
    // parse_content() passes one object as both `object` and `state`, so the old position has to
    // be read before the new one is stored below.
    const double start = has_x && std::isfinite(x0) ? x0 : state.next_x;
    const double baseline = has_y && std::isfinite(y0) ? y0 : state.next_y;
    // One fewer than the characters: the deltas lie between them, and the last character's width
    // is estimated below.
    const QVector<double> dx = deltas(attributes.value(QStringLiteral("DeltaX")), points.size() - 1);
    const double size = object.size > 0 ? object.size : 3.5;
    // Walks from the first character to the last, using estimated widths where deltas run out. For
    // "AB" and one wide character at size 4 from x = 10: without deltas 10 + 2 + 2, then 4 for the
    // last, ends at 18; with "g 2 5" it is 10 + 5 + 5 + 4 = 24.
    double x = start;
    for (int i = 0; i + 1 < points.size(); ++i)
        x += i < dx.size() ? dx.at(i) : (is_wide(points.at(i)) ? size : size / 2);
    const double end = x + (is_wide(points.last()) ? size : size / 2);
    state.next_x = end;
    state.next_y = baseline;

    Run run;
    run.text = text;
    const double left = object.left + object.ctm.x(start, baseline);
    const double right = object.left + object.ctm.x(end, baseline);
    // A mirroring CTM can put the end left of the start; lines_of() relies on x being the smaller
    // one when it measures gaps.
    run.x = std::min(left, right);
    run.right = std::max(left, right);
    run.baseline = object.top + object.ctm.y(start, baseline);
    run.size = size * object.ctm.scale();
    runs.append(run);
}

} // namespace

QVector<Run> parse_content(const QByteArray& content_xml, bool& has_images, QString& error)
{
    QVector<Run> runs;
    QXmlStreamReader xml(content_xml);
    TextObject object;
    bool in_object = false;
    int object_depth = 0;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringRef name = xml.name();
            if (name == QLatin1String("TextObject")) {
                in_object = true;
                object_depth = depth;
                object = TextObject();
                // Position and size of the box; the first two numbers are enough, and without them
                // the object stays at the page's origin.
                const QVector<double> box = numbers(xml.attributes().value(QStringLiteral("Boundary")));
                if (box.size() >= 2) {
                    object.left = box.at(0);
                    object.top = box.at(1);
                }
                const QVector<double> ctm = numbers(xml.attributes().value(QStringLiteral("CTM")));
                // Six numbers or none: anything else keeps the identity.
                if (ctm.size() == 6)
                    object.ctm = Matrix {ctm.at(0), ctm.at(1), ctm.at(2), ctm.at(3), ctm.at(4), ctm.at(5)};
                object.size = xml.attributes().value(QStringLiteral("Size")).toDouble();
                // Text drawn without fill or stroke is not seen (it lies over a scan for search).
                if (xml.attributes().value(QStringLiteral("Fill")) == QLatin1String("false")
                    && xml.attributes().value(QStringLiteral("Stroke")) != QLatin1String("true"))
                    in_object = false;
            } else if (in_object && name == QLatin1String("TextCode")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                // This reads on to the end tag of TextCode, so the main loop sees no EndElement
                // for it. The attributes are copied beforehand because the reader has moved on by
                // the time they are used.
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
                --depth; // readElementText consumed the end element
                add_code(object, attributes, text, runs, object);
            } else if (name == QLatin1String("ImageObject")) {
                // Set but never cleared here, so one flag can gather the answer over the page and
                // its templates.
                has_images = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Closes the object at its own end tag; ends of elements inside it are deeper and
            // leave it open.
            if (depth == object_depth)
                in_object = false;
            --depth;
        }
    }
    // The runs read before the fault are returned along with the message, and the caller decides
    // whether they are enough.
    if (xml.hasError())
        error = QStringLiteral("malformed XML at line %1, column %2: %3")
                    .arg(xml.lineNumber())
                    .arg(xml.columnNumber())
                    .arg(xml.errorString());
    return runs;
}

QVector<TextLine> lines_of(QVector<Run> runs)
{
    // Ascending baselines are what lets the loop below compare a run with the latest line alone.
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.baseline < b.baseline; });
    QVector<QVector<Run>> grouped;
    double line_baseline = 0;
    double line_size = 0;
    for (const Run& run : runs) {
        // Half of the larger size. At size 4 that is 2: a run at 101.5 joins a line begun at 100,
        // one at 102.5 starts the next. The comparison is with the line's first baseline, not the
        // previous run's, so small steps cannot chain separate lines together.
        const double tolerance = 0.5 * std::max(line_size, run.size);
        if (grouped.isEmpty() || run.baseline - line_baseline > tolerance) {
            grouped.append({run});
            line_baseline = run.baseline;
            line_size = run.size;
        } else {
            grouped.last().append(run);
            line_size = std::max(line_size, run.size);
        }
    }
    QVector<TextLine> lines;
    for (QVector<Run>& line : grouped) {
        // Grouping left the runs ordered by baseline; reading order within a line needs them by x.
        std::stable_sort(line.begin(), line.end(), [](const Run& a, const Run& b) { return a.x < b.x; });
        QString text;
        double size = 0;
        const Run* previous = nullptr;
        for (const Run& run : line) {
            // A skipped duplicate does not become `previous`, so the next gap is measured from the
            // run that was kept.
            if (previous) {
                // The same text drawn twice over itself (a bold effect) counts once.
                if (run.text == previous->text && std::abs(run.x - previous->x) < 0.2 * run.size)
                    continue;
                const double gap = run.x - previous->right;
                // Scripts with wide characters are written without spaces, so a gap beside one is
                // taken as layout, not as a word break.
                const bool wide = is_wide_at(text, true) || is_wide_at(run.text, false);
                // At size 4 a gap above 1.2 separates words: a run ending at 14 and the next
                // starting at 15.5 get a space. Where either side already has one, none is added.
                if (gap > 0.3 * std::max(run.size, previous->size) && !wide && !text.endsWith(QLatin1Char(' '))
                    && !run.text.startsWith(QLatin1Char(' ')))
                    text += QLatin1Char(' ');
            }
            text += run.text;
            size = std::max(size, run.size);
            previous = &run;
        }
        // The line takes its largest run's size, converted to points. OFD text carries no style
        // mark here, so the title flag is false.
        lines.append(TextLine {unicode_text::strip(text), size * POINTS_PER_MM, false});
    }
    return lines;
}

namespace {

// The attribute `attribute` of the first element named `element` (and its text when `attribute`
// is empty), within the first `limit` elements of that name.
QStringList
find_all(const QByteArray& xml_bytes, const QString& element, const QString& attribute, int limit, QString& error)
{
    // Gathers up to `limit` values in document order, from any depth. An element lacking the
    // attribute adds an empty string and uses up a place, so callers test the value as well as the
    // list.
    QStringList found;
    QXmlStreamReader xml(xml_bytes);
    while (!xml.atEnd() && found.size() < limit) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != element)
            continue;
        if (attribute.isEmpty())
            found << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else
            found << xml.attributes().value(attribute).toString();
    }
    // A fault after the first find is not reported, as what was found is still usable.
    if (xml.hasError() && found.isEmpty())
        error = xml.errorString();
    return found;
}

} // namespace

namespace {

// A part named relative to `base`, as the standard places it; some writers name it from the
// package root instead, which is tried next.
std::optional<QByteArray> relative_part(const PartReader& part,
                                        const QString& base,
                                        const QString& location,
                                        qint64 max_bytes,
                                        QString& name,
                                        QString& error)
{
    // For base "Doc_0/Document.xml" and location "Doc_0/P0.xml" this first tries
    // "Doc_0/Doc_0/P0.xml", then "Doc_0/P0.xml".
    name = resolve(base, location);
    // An empty error with no data means the part is absent, so a message left from an earlier step
    // would be mistaken for a failure and stop the second try.
    error.clear();
    std::optional<QByteArray> data = part(name, max_bytes, error);
    // A part that is there but cannot be read ends the search; trying another name would hide the
    // real fault.
    if (data || !error.isEmpty())
        return data;
    const QString from_root = resolve(QString(), location);
    // A location starting with "/" resolves alike both ways and needs no second try.
    if (from_root == name)
        return data;
    data = part(from_root, max_bytes, error);
    // The name changes only on success, so a caller's message about a missing part shows the path
    // the standard calls for.
    if (data)
        name = from_root;
    return data;
}

} // namespace

Read read(const PartReader& part)
{
    Read result;
    QString error;
    const std::optional<QByteArray> root = part(QStringLiteral("OFD.xml"), MAX_ROOT_BYTES, error);
    if (!root) {
        result.error = error.isEmpty() ? QStringLiteral("no OFD.xml") : error;
        return result;
    }
    const QStringList doc_roots = find_all(*root, QStringLiteral("DocRoot"), QString(), 1, error);
    const QStringList titles = find_all(*root, QStringLiteral("Title"), QString(), 1, error);
    // Set before the document is opened, so the title is returned even when a later step fails.
    if (!titles.isEmpty())
        result.title = unicode_text::strip(titles.first());
    if (doc_roots.isEmpty() || doc_roots.first().isEmpty()) {
        result.error = QStringLiteral("OFD.xml names no document (DocBody/DocRoot)");
        return result;
    }
    const QString document_name = resolve(QString(), doc_roots.first());
    // find_all() may have left a message for a missing Title, which must not pass for a failure of
    // the next part.
    error.clear();
    const std::optional<QByteArray> document = part(document_name, MAX_DOCUMENT_BYTES, error);
    if (!document) {
        result.error = error.isEmpty() ? QStringLiteral("no %1").arg(document_name) : error;
        return result;
    }
    const QStringList pages = find_all(*document, QStringLiteral("Page"), QStringLiteral("BaseLoc"), 1, error);
    if (pages.isEmpty() || pages.first().isEmpty()) {
        result.error = QStringLiteral("%1 has no page").arg(document_name);
        return result;
    }
    QString page_name;
    const std::optional<QByteArray> content
        = relative_part(part, document_name, pages.first(), MAX_CONTENT_BYTES, page_name, error);
    if (!content) {
        result.error = error.isEmpty() ? QStringLiteral("no %1").arg(page_name) : error;
        return result;
    }

    QString parse_error;
    QVector<Run> runs = parse_content(*content, result.page.has_images, parse_error);
    // Damaged content is fatal only if it yielded no text; otherwise the runs before the fault are
    // used.
    if (!parse_error.isEmpty() && runs.isEmpty()) {
        result.error = QStringLiteral("%1: %2").arg(page_name, parse_error);
        return result;
    }
    // The templates the page stands on (a form's fixed labels, an invoice's headings) are part of
    // what it shows.
    QString ignored;
    const QStringList template_ids
        = find_all(*content, QStringLiteral("Template"), QStringLiteral("TemplateID"), MAX_TEMPLATES, ignored);
    if (!template_ids.isEmpty()) {
        // The page gives only IDs; the document part maps them to locations. If an ID occurs
        // twice, the later location replaces the earlier.
        QXmlStreamReader xml(*document);
        QHash<QString, QString> template_locations;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("TemplatePage"))
                template_locations.insert(xml.attributes().value(QStringLiteral("ID")).toString(),
                                          xml.attributes().value(QStringLiteral("BaseLoc")).toString());
        }
        for (const QString& id : template_ids) {
            const QString location = template_locations.value(id);
            // An ID the document does not define is passed over.
            if (location.isEmpty())
                continue;
            QString template_name;
            QString template_error;
            const std::optional<QByteArray> template_content
                = relative_part(part, document_name, location, MAX_CONTENT_BYTES, template_name, template_error);
            // A template that is missing or damaged does not fail the page: its error is dropped
            // and whatever runs it gave are added.
            if (template_content)
                runs += parse_content(*template_content, result.page.has_images, template_error);
        }
    }
    result.page.lines = lines_of(std::move(runs));
    return result;
}

Read read(const QString& path)
{
    // Capturing `path` by reference is enough, because the callback is used only during this call.
    // The error is assigned on each fetch, so a success also clears an older message.
    return read([&path](const QString& name, qint64 max_bytes, QString& error) -> std::optional<QByteArray> {
        zip_parts::Part part = zip_parts::read(path, name, max_bytes);
        error = part.error;
        return part.data;
    });
}

} // namespace ofd
