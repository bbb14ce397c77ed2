#include "reader/word/docx_paragraph_reader.h"

#include "base/unicode_text.h"
#include "reader/reader_module.h"
#include "reader/word/word_modules.h"

#include <QVector>
#include <QXmlStreamReader>

#include <algorithm>

namespace word {
namespace {

const auto W_NS = QLatin1String("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const auto W_STRICT_NS = QLatin1String("http://purl.oclc.org/ooxml/wordprocessingml/main");
const auto MC_NS = QLatin1String("http://schemas.openxmlformats.org/markup-compatibility/2006");
const char* const DOCUMENT_PART = "word/document.xml";
constexpr qint64 READ_CHUNK_BYTES = 16 * 1024;

bool is_w(QStringRef ns)
{
    return ns == W_NS || ns == W_STRICT_NS;
}

// Word's on/off properties: present means on, unless w:val says otherwise.
bool is_on(const QXmlStreamReader& xml)
{
    const QStringRef value = xml.attributes().value(xml.namespaceUri().toString(), QStringLiteral("val"));
    return value.isEmpty()
        || !(value == QLatin1String("false") || value == QLatin1String("0") || value == QLatin1String("off"));
}

// What an element means to the parse: content controls (w:sdt) hold their properties first, then
// their content, which Word shows in the place of the control.
enum class Role : quint8 {
    Other,
    Control, // w:sdt
    ControlProperties, // w:sdtPr of a Control
    Content, // w:sdtContent of a Control, or a block-level w:customXml: holds blocks or runs like its parent
};

struct Element
{
    Role role = Role::Other;
    bool placeholder = false; // a Control or Content that shows its placeholder text, or lies inside one
    bool run = false; // a w:r (only below a paragraph)
};

} // namespace

struct DocxParagraphReader::Private
{
    explicit Private(qint64 max_bytes)
        : max_part_bytes(max_bytes)
    {
    }

    bool fail(const QString& message)
    {
        error = message;
        failed = true;
        return false;
    }
    bool feed();
    void start_element(QString& text);
    Element classify(const QVector<Element>& ancestors, bool parent_holds_blocks) const;
    void end_element();
    bool is_placeholder_only(const QString& text) const;

    const qint64 max_part_bytes;
    QString path;
    std::unique_ptr<DocxPart> part;
    QXmlStreamReader xml;
    qint64 inflated = 0;
    bool part_done = false; // the whole part was read, or the size limit was reached
    bool capped = false;
    bool failed = false;
    bool finished = false; // no further paragraph will be returned
    QString error;

    // Parse state. Depths count elements from the root (1).
    int depth = 0;
    bool in_body = false;
    QVector<Element> block_path; // per element below the body, outside paragraphs
    int paragraph_depth = 0; // 0: not inside a body paragraph
    int skip_depth = 0; // 0: not inside content that is no text of the paragraph
    int placeholder_depth = 0; // 0: not inside placeholder text, whose text is dropped
    bool saw_placeholder = false; // the current paragraph held placeholder text
    bool in_text = false;
    QVector<Element> run_path; // per element below the paragraph
    QVector<bool> fields; // per open complex field: its result has begun
    int fields_in_instruction = 0; // open fields whose result has not begun

    DocxPackageModule* module = nullptr;
    DocxParagraphReader::Form form; // of the current paragraph
    int properties_depth = 0; // 0: not inside the paragraph's w:pPr
    int mark_properties_depth = 0; // 0: not inside the w:rPr of its w:pPr
    int run_properties_depth = 0; // 0: not inside a run's w:rPr
    int mark_size = 0;

    void note_form(bool in_run);
};

// The paragraph's style, outline level and sizes, as they come.
void DocxParagraphReader::Private::note_form(bool in_run)
{
    const QStringRef name = xml.name();
    auto value = [this] { return xml.attributes().value(xml.namespaceUri().toString(), QStringLiteral("val")); };
    if (depth == paragraph_depth + 1 && name == QLatin1String("pPr")) {
        properties_depth = depth;
    } else if (properties_depth != 0 && depth == properties_depth + 1) {
        if (name == QLatin1String("pStyle"))
            form.style_id = value().toString();
        else if (name == QLatin1String("outlineLvl"))
            form.outline_level = value().toInt();
        else if (name == QLatin1String("rPr"))
            mark_properties_depth = depth;
    } else if (mark_properties_depth != 0 && depth == mark_properties_depth + 1 && name == QLatin1String("sz")) {
        mark_size = value().toInt();
    } else if (in_run && name == QLatin1String("rPr")) {
        run_properties_depth = depth;
    } else if (run_properties_depth != 0 && depth == run_properties_depth + 1 && name == QLatin1String("sz")) {
        form.size_half_points = std::max(form.size_half_points, value().toInt());
    }
}

bool DocxParagraphReader::Private::feed()
{
    if (part_done)
        return false;
    const qint64 room = max_part_bytes - inflated;
    if (room <= 0) {
        part_done = true;
        capped = true;
        return false;
    }
    QByteArray chunk(static_cast<int>(std::min(room, READ_CHUNK_BYTES)), Qt::Uninitialized);
    QString read_error;
    const qint64 got = part->read(chunk.data(), chunk.size(), read_error);
    if (got < 0)
        return fail(read_error);
    if (got == 0) {
        part_done = true;
        return false;
    }
    chunk.truncate(static_cast<int>(got));
    inflated += got;
    xml.addData(chunk);
    return true;
}

// The role of the element just started, given the path of its ancestors (below the body or the
// paragraph); an element of Word's namespace only.
Element DocxParagraphReader::Private::classify(const QVector<Element>& ancestors, bool parent_holds_blocks) const
{
    const QStringRef name = xml.name();
    const Element parent = ancestors.isEmpty() ? Element() : ancestors.last();
    Element element;
    element.placeholder = parent.placeholder;
    if (parent_holds_blocks && name == QLatin1String("sdt"))
        element.role = Role::Control;
    else if (parent_holds_blocks && name == QLatin1String("customXml"))
        element.role = Role::Content;
    else if (parent.role == Role::Control && name == QLatin1String("sdtPr"))
        element.role = Role::ControlProperties;
    else if (parent.role == Role::Control && name == QLatin1String("sdtContent"))
        element.role = Role::Content;
    return element;
}

void DocxParagraphReader::Private::start_element(QString& text)
{
    ++depth;
    const QStringRef ns = xml.namespaceUri();
    const QStringRef name = xml.name();
    if (depth == 1) {
        if (!is_w(ns) || name != QLatin1String("document"))
            fail(QStringLiteral("%1 of '%2' is no word-processing document (its root element is %3)")
                     .arg(QLatin1String(DOCUMENT_PART), path, xml.qualifiedName().toString()));
        return;
    }
    if (depth == 2) {
        in_body = is_w(ns) && name == QLatin1String("body");
        block_path.clear();
        return;
    }
    if (paragraph_depth == 0) {
        if (!in_body)
            return;
        // Paragraphs of the body, and of the content controls and custom XML that stand in its
        // place, however deeply nested; not those of tables.
        const bool in_block_container = block_path.isEmpty() || block_path.last().role == Role::Content;
        if (in_block_container && is_w(ns) && name == QLatin1String("p")) {
            paragraph_depth = depth;
            form = DocxParagraphReader::Form();
            properties_depth = mark_properties_depth = run_properties_depth = 0;
            mark_size = 0;
            run_path.clear();
            text.clear();
            saw_placeholder = !block_path.isEmpty() && block_path.last().placeholder;
            placeholder_depth = saw_placeholder ? depth : 0;
            return;
        }
        Element element = is_w(ns) ? classify(block_path, in_block_container) : Element();
        if (is_w(ns) && name == QLatin1String("showingPlcHdr") && !block_path.isEmpty()
            && block_path.last().role == Role::ControlProperties && is_on(xml))
            block_path[block_path.size() - 2].placeholder = true;
        block_path.append(element);
        return;
    }
    const bool in_run = !run_path.isEmpty() && run_path.last().run;
    Element element = is_w(ns) ? classify(run_path, true) : Element();
    element.run = is_w(ns) && name == QLatin1String("r");
    run_path.append(element);
    if (is_w(ns) && name == QLatin1String("showingPlcHdr") && run_path.size() >= 3
        && run_path.at(run_path.size() - 2).role == Role::ControlProperties && is_on(xml))
        run_path[run_path.size() - 3].placeholder = true;
    if (element.role == Role::Content && element.placeholder && placeholder_depth == 0) {
        placeholder_depth = depth;
        saw_placeholder = true;
    }
    if (skip_depth != 0)
        return;
    if (ns == MC_NS) {
        // Alternate content repeats its choice in the fallback.
        if (name == QLatin1String("Fallback"))
            skip_depth = depth;
        return;
    }
    if (!is_w(ns))
        return;
    // Text boxes hold paragraphs of their own; moved-away text is gone from the document.
    if (name == QLatin1String("txbxContent") || name == QLatin1String("moveFrom")) {
        skip_depth = depth;
        return;
    }
    note_form(in_run);
    if (name == QLatin1String("fldChar")) {
        const QStringRef type = xml.attributes().value(xml.namespaceUri().toString(), QStringLiteral("fldCharType"));
        if (type == QLatin1String("begin")) {
            fields.append(false);
            ++fields_in_instruction;
        } else if (type == QLatin1String("separate") && !fields.isEmpty() && !fields.last()) {
            fields.last() = true;
            --fields_in_instruction;
        } else if (type == QLatin1String("end") && !fields.isEmpty()) {
            if (!fields.takeLast())
                --fields_in_instruction;
        }
        return;
    }
    if (fields_in_instruction != 0 || placeholder_depth != 0)
        return;
    if (name == QLatin1String("t")) {
        in_text = true;
        return;
    }
    if (!in_run)
        return; // w:tab also defines tab stops in the paragraph properties
    if (name == QLatin1String("tab"))
        text.append(QLatin1Char('\t'));
    else if (name == QLatin1String("br") || name == QLatin1String("cr"))
        text.append(QLatin1Char('\n'));
    else if (name == QLatin1String("noBreakHyphen"))
        text.append(QChar(0x2011));
}

void DocxParagraphReader::Private::end_element()
{
    if (paragraph_depth != 0 && depth > paragraph_depth) {
        if (skip_depth == depth)
            skip_depth = 0;
        if (placeholder_depth == depth)
            placeholder_depth = 0;
        for (int* properties : {&properties_depth, &mark_properties_depth, &run_properties_depth}) {
            if (*properties == depth)
                *properties = 0;
        }
        in_text = false;
        run_path.removeLast();
    } else if (paragraph_depth == 0 && in_body && depth >= 3) {
        block_path.removeLast();
    }
    if (depth == 2)
        in_body = false;
    --depth;
}

// A template's prompt ("[Document title]") is not the document's own text: a paragraph that held
// placeholder text and nothing else does not count as a paragraph.
bool DocxParagraphReader::Private::is_placeholder_only(const QString& text) const
{
    return saw_placeholder && unicode_text::strip(text).isEmpty();
}

DocxParagraphReader::DocxParagraphReader(qint64 max_part_bytes)
    : d(std::make_unique<Private>(max_part_bytes))
{
}

DocxParagraphReader::~DocxParagraphReader() = default;

bool DocxParagraphReader::open(const QString& file_path)
{
    d->path = file_path;
    static reader_module::Cached<DocxPackageModule> libzip(QStringLiteral("corvanel_word_zip"));
    const std::variant<DocxPackageModule*, QString> module = libzip.get();
    if (const auto* error = std::get_if<QString>(&module))
        return d->fail(QStringLiteral("cannot read '%1': %2").arg(file_path, *error));
    QString error;
    d->module = std::get<DocxPackageModule*>(module);
    d->part = d->module->open_document_part(file_path, error);
    if (!d->part)
        return d->fail(error);
    d->xml.setNamespaceProcessing(true);
    return true;
}

DocxParagraphReader::Next DocxParagraphReader::next_paragraph(QString& text)
{
    if (d->failed)
        return Next::Failed;
    if (!d->part) {
        d->fail(QStringLiteral("no document is open"));
        return Next::Failed;
    }
    if (d->finished)
        return Next::End;
    for (;;) {
        const QXmlStreamReader::TokenType token = d->xml.readNext();
        switch (token) {
        case QXmlStreamReader::Invalid:
            if (d->xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                if (d->feed())
                    continue;
                if (d->failed)
                    return Next::Failed;
                if (d->capped) {
                    d->finished = true;
                    if (d->paragraph_depth != 0) {
                        // Cut, but what was read of it stands. The parser holds back text until
                        // it sees the next markup; a lone '<' releases it.
                        d->xml.addData(QByteArrayLiteral("<"));
                        while (d->xml.readNext() == QXmlStreamReader::Characters) {
                            if (d->in_text && d->skip_depth == 0)
                                text.append(d->xml.text());
                        }
                        return Next::Paragraph;
                    }
                    d->fail(QStringLiteral("%1 of '%2' has no further paragraph within its first %3 bytes")
                                .arg(QLatin1String(DOCUMENT_PART), d->path)
                                .arg(d->max_part_bytes));
                    return Next::Failed;
                }
                d->fail(QStringLiteral("%1 of '%2' ends before its XML is complete")
                            .arg(QLatin1String(DOCUMENT_PART), d->path));
                return Next::Failed;
            }
            d->fail(QStringLiteral("malformed XML in %1 of '%2' at line %3, column %4: %5")
                        .arg(QLatin1String(DOCUMENT_PART), d->path)
                        .arg(d->xml.lineNumber())
                        .arg(d->xml.columnNumber())
                        .arg(d->xml.errorString()));
            return Next::Failed;
        case QXmlStreamReader::StartElement:
            d->start_element(text);
            if (d->failed)
                return Next::Failed;
            break;
        case QXmlStreamReader::EndElement:
            if (d->paragraph_depth != 0 && d->depth == d->paragraph_depth) {
                d->paragraph_depth = 0;
                d->placeholder_depth = 0;
                --d->depth;
                if (d->is_placeholder_only(text))
                    break;
                return Next::Paragraph;
            }
            d->end_element();
            break;
        case QXmlStreamReader::Characters:
            if (d->in_text && d->skip_depth == 0)
                text.append(d->xml.text());
            break;
        case QXmlStreamReader::EndDocument:
            d->finished = true;
            return Next::End;
        default:
            break;
        }
    }
}

DocxParagraphReader::Form DocxParagraphReader::paragraph_form() const
{
    Form form = d->form;
    if (form.size_half_points == 0)
        form.size_half_points = d->mark_size;
    return form;
}

std::optional<QByteArray> DocxParagraphReader::read_part(const char* name, qint64 max_bytes, bool& cut, QString& error)
{
    const std::unique_ptr<DocxPart> part = open_part(name, error);
    if (!part)
        return std::nullopt;
    QByteArray data(static_cast<int>(max_bytes + 1), Qt::Uninitialized);
    qint64 size = 0;
    while (size < data.size()) {
        const qint64 got = part->read(data.data() + size, data.size() - size, error);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        size += got;
    }
    cut = size > max_bytes;
    data.truncate(static_cast<int>(std::min(size, max_bytes)));
    return data;
}

std::unique_ptr<DocxPart> DocxParagraphReader::open_part(const char* name, QString& error)
{
    if (!d->part) {
        error = QStringLiteral("no document is open");
        return nullptr;
    }
    return d->part->open_sibling(name, error);
}

QString DocxParagraphReader::error_string() const
{
    return d->error;
}

qint64 DocxParagraphReader::bytes_inflated() const
{
    return d->inflated;
}

} // namespace word
