#pragma once

#include "reader/title_candidates.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The document formats, in one table. Every question about a format (which reader, in which
// process, whether OCR applies, which names the window queues and lists) is answered from it, so
// a format is added or changed in this one place.
namespace formats {

enum class Kind {
    PlainText,
    Pdf,
    Docx, // Word 2007 and later
    Doc, // Word 97-2003
};

// A reader: the first line of the document at a path, or nothing.
using Reader = std::optional<QString> (*)(const QString& path);
// A reader of what the document at a path offers as its title.
using CandidatesReader = TitleCandidates (*)(const QString& path);

struct Format
{
    Kind kind;
    QStringList extensions; // lower case, with the dot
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

bool is_parsed_apart(Kind kind);
bool takes_ocr(Kind kind);
bool is_read_through_handle(Kind kind);
// Whether adding a folder takes the file of this name.
bool folder_scan_takes(const QString& name);

// The extensions of every format, in table order: the names the window queues.
QStringList queued_extensions();
// The window's file dialog filter: all formats together, then each dialog group, then all files.
QString dialog_filter();

} // namespace formats
