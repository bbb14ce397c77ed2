/*
 * Keeps one constant table with a row per document format and answers the questions about formats
 * by scanning it. A file name or the first bytes of a document lead to a Kind, and format() turns
 * that Kind into its row, from which the yes-or-no questions read a single flag. The extension
 * list and the dialog filter are built from the same rows, so row order decides their order too.
 */
#include "reader/formats.h"

#include "reader/file_reader.h"

#include "base/path_rules.h"

namespace formats {

// Built on the first call and never changed afterwards, so references into it, such as those
// format() returns, stay good between calls.
const QVector<Format>& table()
{
    // Shared by the .docx and .doc rows: dialog_filter() groups rows by equal text, so both must
    // carry the same string.
    static const QString word = QStringLiteral("Word文档");
    // The window's order: .docx, .pdf, .txt, .doc.
    static const QVector<Format> rows {
        {Kind::Docx,
         {QStringLiteral(".docx")},
         QByteArray("PK\x03\x04", 4), // a zip archive
         &FileReader::_read_docx_first_line,
         &FileReader::_read_docx_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/false,
         /*through_handle=*/false,
         word,
         /*folder_scan=*/true},
        {Kind::Pdf,
         {QStringLiteral(".pdf")},
         QByteArray("%PDF"),
         &FileReader::_read_pdf_first_line,
         &FileReader::_read_pdf_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/true,
         /*through_handle=*/false,
         QStringLiteral("PDF文件"),
         /*folder_scan=*/true},
        {Kind::PlainText,
         {QStringLiteral(".txt")},
         QByteArray(),
         static_cast<Reader>(&FileReader::_read_txt_first_line),
         &FileReader::_read_txt_title_candidates,
         /*parsed_apart=*/false,
         /*ocr=*/false,
         /*through_handle=*/true,
         QStringLiteral("文本文件"),
         /*folder_scan=*/true},
        {Kind::Doc,
         {QStringLiteral(".doc")},
         QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), // a compound file
         &FileReader::_read_doc_first_line,
         &FileReader::_read_doc_title_candidates,
         /*parsed_apart=*/true,
         /*ocr=*/false,
         /*through_handle=*/false,
         word,
         /*folder_scan=*/true},
    };
    return rows;
}

const Format& format(Kind kind)
{
    for (const Format& entry : table()) {
        if (entry.kind == kind)
            return entry;
    }
    // Each Kind needs a row in table(); reaching this point is undefined behaviour, not an error
    // the caller can handle.
    Q_UNREACHABLE();
}

std::optional<Kind> kind_of_name(const QString& name)
{
    // Lower-cased because the table's extensions are: "Report.PDF" is looked up as ".pdf".
    const QString extension = path_rules::extension(path_rules::file_name(name)).toLower();
    if (extension.isEmpty())
        return std::nullopt;
    for (const Format& entry : table()) {
        if (entry.extensions.contains(extension))
            return entry.kind;
    }
    return std::nullopt;
}

std::optional<Kind> by_content(const QByteArray& first_bytes)
{
    for (const Format& entry : table()) {
        // Every byte array starts with an empty one, so without the first test the .txt row would
        // claim whatever the rows above it had not, .doc files included.
        if (!entry.signature.isEmpty() && first_bytes.startsWith(entry.signature))
            return entry.kind;
    }
    return std::nullopt;
}

bool is_parsed_apart(Kind kind)
{
    return format(kind).parsed_apart;
}

bool takes_ocr(Kind kind)
{
    return format(kind).ocr;
}

bool is_read_through_handle(Kind kind)
{
    return format(kind).through_handle;
}

bool folder_scan_takes(const QString& name)
{
    const std::optional<Kind> kind = kind_of_name(name);
    // An unknown extension stops at the first operand, so the empty optional is never
    // dereferenced.
    return kind && format(*kind).folder_scan;
}

QStringList queued_extensions()
{
    QStringList extensions;
    for (const Format& entry : table())
        extensions += entry.extensions;
    return extensions;
}

namespace {

QString patterns(const QStringList& extensions)
{
    QStringList globs;
    // ".docx" and ".doc" become "*.docx *.doc".
    for (const QString& extension : extensions)
        globs << QLatin1Char('*') + extension;
    return globs.join(QLatin1Char(' '));
}

} // namespace

QString dialog_filter()
{
    QStringList entries {QStringLiteral("支持的文件 (%1)").arg(patterns(queued_extensions()))};
    // One entry per group, in the order its first format comes.
    QStringList groups;
    for (const Format& entry : table()) {
        if (!groups.contains(entry.dialog_group))
            groups << entry.dialog_group;
    }
    for (const QString& group : groups) {
        QStringList extensions;
        // Scans the whole table again because a group's rows need not be adjacent: .docx comes
        // first and .doc last, yet they share one entry.
        for (const Format& entry : table()) {
            if (entry.dialog_group == group)
                extensions += entry.extensions;
        }
        entries << QStringLiteral("%1 (%2)").arg(group, patterns(extensions));
    }
    entries << QStringLiteral("所有文件 (*.*)");
    // Qt's file dialogs split a filter string at ";;".
    return entries.join(QStringLiteral(";;"));
}

} // namespace formats
