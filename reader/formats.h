#pragma once

#include "reader/title_candidates.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace regular_file {
class Handle;
}

// The document formats, in one table. Every question about a format (which reader, in which
// process, whether OCR applies, which names the window queues and lists) is answered from it, so
// a format is added or changed in this one place.
namespace formats {

enum class Kind {
    PlainText,
    Pdf,
    Docx, // Word 2007 and later
    Doc, // Word 97-2003
    Wps, // Kingsoft WPS Writer: a Word 97 compound file, or a zip package like .docx
    Ofd, // GB/T 33190 fixed-layout document
    Rtf,
    Odt, // OpenDocument text
    Html, // read by its content only: web systems export it under a Word name
};

// A reader: the first line of the document at a path, or nothing.
using Reader = std::optional<QString> (*)(const QString& path);
// A reader of what the document at a path offers as its title.
using CandidatesReader = TitleCandidates (*)(const QString& path);

struct Format
{
    Kind kind;
    QStringList extensions; // lower case, with the dot; none for a kind known by its content only
    // The first bytes of every document of the kind; empty where there are none (plain text).
    QByteArray signature;
    Reader read; // FileReader's reader of the kind
    CandidatesReader read_candidates; // FileReader's title candidates reader of the kind
    bool parsed_apart; // a third-party library parses it, so it is read in the parser process
    bool ocr; // a document whose text gives no line may be recognised from its page image
    bool through_handle; // read through the handle the caller holds, not reopened by path (text only)
    QString dialog_group; // the file dialog's entry it is listed under
    bool folder_scan; // taken when a whole folder is added
};

// Every format, in the order the window lists them.
const QVector<Format>& table();
const Format& format(Kind kind);

// The kind the extension of a file name names, in any case; nothing for any other name. Only the
// last part of a path counts.
std::optional<Kind> kind_of_name(const QString& name);
// The kind whose signature the first bytes of a document start with; nothing where none does
// (plain text has none). A zip is taken for a .docx and a compound file for a .doc: whether it
// holds a Word document is for the reader to find.
std::optional<Kind> by_content(const QByteArray& first_bytes);

// What a zip archive's entries say it holds, as far as the kind goes.
struct ZipEntries
{
    bool listed = false; // the central directory was read; false for a damaged or truncated archive
    QStringList names;
};
// How much of a document's start kind_of_content looks at.
inline constexpr int CONTENT_HEAD_BYTES = 4096;
// The kind that reads a document of this name and content, whatever its extension says: the first
// bytes decide (a compound file, a zip by its main part, "{\rtf", "%PDF", HTML), the name only
// where the content does not (a .txt is always text; a .wps that is neither compound file nor zip
// stays .wps, whose reader says it is unsupported). Nothing for content no reader knows, and for
// a name of no format. `zip` matters only when `head` starts a zip.
std::optional<Kind> kind_of_content(const QByteArray& head, const ZipEntries& zip, const QString& name);
// The same, read from the open document: its first CONTENT_HEAD_BYTES and, for a zip, the names
// in its central directory (read by hand, a bounded amount, no archive library).
std::optional<Kind> kind_of_document(const regular_file::Handle& file);
// The same from a path; nothing when it cannot be opened.
std::optional<Kind> kind_of_document(const QString& path);
// The kind whose reader reads the open document: its content's (kind_of_document), else its
// name's, whose reader says what is wrong with it. Nothing for a name of no format.
std::optional<Kind> reading_kind(const regular_file::Handle& file);
// A zip's entry names from the end of the archive of `size` bytes, read by `read_at`
// (offset, length) -> bytes, shorter at the end of the file.
ZipEntries zip_entries(qint64 size, const std::function<QByteArray(qint64, int)>& read_at);

bool is_parsed_apart(Kind kind);
bool takes_ocr(Kind kind);
bool is_read_through_handle(Kind kind);
// Whether adding a folder takes the file of this name.
bool folder_scan_takes(const QString& name);

// The extensions of every format, in table order: the names the window queues.
QStringList queued_extensions();
// The extensions of the four formats read from the start (.docx, .pdf, .txt, .doc), in table
// order: the program's list of supported formats as it has always been given, which the formats
// added since (WPS, OFD, RTF, OpenDocument) stand beside.
QStringList original_extensions();
// The window's file dialog filter: all formats together, then each dialog group, then all files.
QString dialog_filter();

} // namespace formats
