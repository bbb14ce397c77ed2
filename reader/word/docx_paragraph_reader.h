#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace word {

class DocxPart;

// Reads the paragraphs of a .docx body one at a time, straight out of the zip archive: the
// document part is inflated and parsed only as far as the paragraphs asked for, so the first
// paragraph of a large document costs a few kilobytes. Not copyable; one archive per instance.
class DocxParagraphReader
{
public:
    // A first paragraph must lie within this much of the inflated document part; whatever
    // follows is never read, so a hostile archive cannot make us inflate gigabytes.
    static constexpr qint64 DEFAULT_MAX_PART_BYTES = 8 * 1024 * 1024;

    enum class Next {
        Paragraph, // the paragraph's text was stored
        End, // the body has no further paragraph
        Failed, // see error_string()
    };

    explicit DocxParagraphReader(qint64 max_part_bytes = DEFAULT_MAX_PART_BYTES);
    ~DocxParagraphReader();
    DocxParagraphReader(const DocxParagraphReader&) = delete;
    DocxParagraphReader& operator=(const DocxParagraphReader&) = delete;

    // Opens the archive and its document part; false with error_string() set on failure.
    bool open(const QString& file_path);
    // The plain text of the next paragraph of the body, in document order: a direct child of the
    // body or of a block-level content control (w:sdt, nested ones too) or custom XML element, not
    // one of a table. Runs (also inside hyperlinks, insertions, smart tags and content controls),
    // tabs as U+0009, breaks as U+000A, field results without their instructions; deleted text and
    // the placeholder text of content controls that show it left out. A paragraph that held only
    // placeholder text is passed over. A paragraph cut by the size limit is returned as far as it
    // was read, and is the last one.
    Next next_paragraph(QString& text);
    // What the paragraph next_paragraph stored last says of its form.
    struct Form
    {
        QString style_id; // w:pStyle; empty for the default paragraph style
        int outline_level = -1; // a w:outlineLvl of its own; -1 when it has none
        int size_half_points = 0; // the largest w:sz of its runs, else its mark's; 0 when none is given
    };
    Form paragraph_form() const;
    // Up to `max_bytes` of another part of the open package, `cut` set when it holds more; nothing
    // with `error` empty when there is no such part, nothing with `error` set when it cannot be read.
    std::optional<QByteArray> read_part(const char* name, qint64 max_bytes, bool& cut, QString& error);
    // Another part of the open package, inflated as it is read (see DocxPart::open_sibling); it
    // must not outlive this reader.
    std::unique_ptr<DocxPart> open_part(const char* name, QString& error);
    QString error_string() const;
    // Bytes of the document part inflated so far.
    qint64 bytes_inflated() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace word
