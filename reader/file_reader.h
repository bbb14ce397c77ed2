#pragma once

#include "reader/formats.h"
#include "reader/title_candidates.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ocr {
class OcrSession;
}
namespace regular_file {
class Handle;
}

// A first line, and whether it was recognised from the page image rather than read from text.
struct FirstLine
{
    QString text;
    bool recognised_by_ocr = false;
};

// A first line, or none, and what the reader said while it looked: its diagnostic lines, which it
// also prints as always.
struct ReadOutcome
{
    std::optional<FirstLine> line;
    QStringList said;
    QString why {}; // without a line: why, in a few words (no_line_why.h)
};

// What a document offers as its title, and what the reader said while it looked.
struct TitleRead
{
    TitleCandidates candidates;
    QStringList said;
    QString why {}; // when no line holds any text: why, in a few words (no_line_why.h)
};

// Turns a document into the text that will name it. Every first-line operation returns either a
// non-empty line with no whitespace at either end, or nothing; none lets a failure escape.
// Stateless: safe on any thread.
class FileReader
{
public:
    FileReader() = delete;

    // Chooses the reader the format table (formats.h) gives the document's content
    // (formats::kind_of_document), for a path whose extension is one of the table's; a content no
    // reader knows goes to the reader of the extension, which says what is wrong with it. Without
    // a line, tells NoLineWhy why.
    static std::optional<QString> read_first_line(const QString& file_path);
    // The same for a document already open as a regular file: plain text is read through the
    // handle, so what is read is what was checked; other formats are read from the path.
    static std::optional<QString> read_first_line(const regular_file::Handle& opened);
    // As read_first_line; a document of a kind OCR applies to (a PDF) whose first page gives no
    // valid line to either text extractor (a scan) is then read by text recognition, and the
    // recognised line must pass _is_valid_text.
    static std::optional<FirstLine> read_first_line_with_ocr(const QString& file_path, ocr::OcrSession& ocr);
    // read_first_line and read_first_line_with_ocr with what the readers said on the way.
    static ReadOutcome read(const regular_file::Handle& opened);
    static ReadOutcome read_with_ocr(const QString& file_path, ocr::OcrSession& ocr);
    // What the document offers as its title (title_candidates.h), from the reader the format
    // table gives the path's extension: at most MAX_TITLE_LINES lines of at most MAX_TITLE_LINE_CHARS
    // UTF-16 units each. Nothing for a path of no format, a special file or a failed reading,
    // which the reader reports as read_first_line does.
    static TitleCandidates read_title_candidates(const QString& path);
    // The same; a document of a kind OCR applies to whose text gives no line is recognised as
    // read_first_line_with_ocr does, and its recognised line is the one candidate.
    static TitleCandidates read_title_candidates(const QString& path, ocr::OcrSession& ocr);
    // read_title_candidates with what the reader said on the way; `ocr` may be null.
    static TitleRead read_title(const QString& path, ocr::OcrSession* ocr);
    // read_title of an open document: a text through the handle itself, as its first line is
    // read; any other kind by its path.
    static TitleRead read_title(const regular_file::Handle& opened);
    static constexpr int MAX_TITLE_LINES = 40;
    static constexpr int MAX_TITLE_LINE_CHARS = 500;
    static TitleCandidates _read_txt_title_candidates(const QString& file_path);
    static TitleCandidates _read_docx_title_candidates(const QString& file_path);
    static TitleCandidates _read_pdf_title_candidates(const QString& file_path);
    static TitleCandidates _read_doc_title_candidates(const QString& file_path);
    // The first paragraphs of a Word 97 document by the built-in reader, cleaned as its first line
    // is, blank ones as empty texts; none when it cannot be read or holds no text.
    static QVector<TextLine> _read_doc_paragraph_lines(const QString& file_path);
    static TitleCandidates _read_wps_title_candidates(const QString& file_path);
    static TitleCandidates _read_ofd_title_candidates(const QString& file_path);
    static TitleCandidates _read_rtf_title_candidates(const QString& file_path);
    static TitleCandidates _read_odt_title_candidates(const QString& file_path);
    static TitleCandidates _read_html_title_candidates(const QString& file_path);
    // Only the recognition step of read_first_line_with_ocr, for a PDF whose text gave no line.
    static std::optional<FirstLine> _recognise_pdf_first_line(const QString& file_path, ocr::OcrSession& ocr);
    static std::optional<QString> _read_txt_first_line(const QString& file_path);
    static std::optional<QString> _read_txt_first_line(const regular_file::Handle& opened);
    static std::optional<QString> _read_docx_first_line(const QString& file_path);
    static std::optional<QString> _read_pdf_first_line(const QString& file_path);
    // Tries to undo a wrong decoding of a PDF page text; returns only text that passes _is_valid_text.
    static std::optional<QString> _fix_pdf_encoding(const QString& text);
    static bool _is_valid_text(const QString& text);
    static std::optional<QString> _read_doc_first_line(const QString& file_path);
    // A compound file holding a WordDocument stream as .doc, a zip as .docx; anything else is
    // unsupported.
    static std::optional<QString> _read_wps_first_line(const QString& file_path);
    static std::optional<QString> _read_ofd_first_line(const QString& file_path);
    static std::optional<QString> _read_rtf_first_line(const QString& file_path);
    static std::optional<QString> _read_odt_first_line(const QString& file_path);
    static std::optional<QString> _read_html_first_line(const QString& file_path);
    // The kind whose reader reads the document at a path of a queued extension: its content's,
    // else its name's (see read_first_line). Tells NoLineWhy when the file is empty or its content
    // unknown.
    static std::optional<formats::Kind> _reading_kind(const QString& file_path);
    // Replaces the nine characters no Windows file name may hold, strips, and keeps 200 code points.
    static QString sanitize_filename(const QString& filename);
    // The same, but each of the nine becomes its full-width form (＜ ＞ ： ＂ ／ ＼ ｜ ？ ＊), which
    // Windows accepts and which reads as the character the person wrote.
    static QString sanitize_filename_full_width(const QString& filename);
    // Only the replacement of the nine, by "_" or by their full-width forms: nothing stripped or cut.
    static QString replace_forbidden(const QString& text, bool full_width);
};
