#pragma once

#include "reader/word/compound_storage.h"

#include <QString>
#include <QStringList>

namespace word {

// The first paragraph of a Word 97-2003 document, read from its compound file: the FIB of the
// WordDocument stream, the piece table in the table stream, then the text pieces in order until
// the first paragraph mark (or cell mark). Field instructions are dropped, field results kept.
// Reads only what that paragraph needs and checks every offset, length and count it reads.
struct DocFirstParagraph
{
    enum class Status {
        Paragraph, // text holds the paragraph, its mark included
        Empty, // the main document holds no text at all
        Failed, // error holds the reason
    };
    Status status = Status::Failed;
    QString text;
    QString error;
};

// At most this many characters of the first paragraph are read; a longer one is cut there.
constexpr int MAX_DOC_PARAGRAPH_CHARS = 1 << 20;

// `open` reads the compound file; by default the backend of this build.
DocFirstParagraph read_doc_first_paragraph(const QString& file_path,
                                           int max_chars = MAX_DOC_PARAGRAPH_CHARS,
                                           CompoundOpener open = open_compound_storage);

// The first paragraphs, as read_doc_first_paragraph reads the first: at most max_paragraphs, each
// with its mark, within max_chars characters in all.
struct DocParagraphs
{
    DocFirstParagraph::Status status = DocFirstParagraph::Status::Failed;
    QStringList paragraphs;
    QString error;
};
DocParagraphs read_doc_paragraphs(const QString& file_path,
                                  int max_paragraphs,
                                  int max_chars = MAX_DOC_PARAGRAPH_CHARS,
                                  CompoundOpener open = open_compound_storage);

} // namespace word
