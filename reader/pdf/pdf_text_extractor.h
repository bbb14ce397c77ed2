#pragma once

#include "reader/title_candidates.h"

#include <QString>
#include <QVector>
#include <QtPlugin>

#include <memory>
#include <optional>
#include <variant>

// The small interface every PDF text extractor sits behind, whether it is a module loaded at run
// time or a scripted stand-in. Only what reading the first page needs: open a file, count its
// pages, extract the text of one page with its lines separated by line feeds.
namespace pdf {

struct PdfError
{
    enum class Kind {
        // The extractor, or a library it needs, cannot be loaded: a missing installation, not a
        // fault of the file.
        Unavailable,
        Failed,
    };
    Kind kind = Kind::Failed;
    QString message;
};

template<typename T> using PdfResult = std::variant<T, PdfError>;

// An open document. Destroying it closes the document and frees everything the library holds
// for it. Used by one thread at a time.
class PdfDocument
{
public:
    virtual ~PdfDocument() = default;
    virtual PdfResult<int> page_count() = 0;
    // The text of the page at page_index (0 is the first page); nullopt when the library gives none.
    virtual PdfResult<std::optional<QString>> page_text(int page_index) = 0;
    // The page's lines in the order of page_text, each with the font size it is drawn in where
    // the library tells it (0 elsewhere). By default page_text split at line feeds, without sizes.
    virtual PdfResult<std::optional<QVector<TextLine>>> page_lines(int page_index);
    // The title the document's information dictionary gives; empty when none.
    virtual QString title() { return QString(); }
};

inline PdfResult<std::optional<QVector<TextLine>>> PdfDocument::page_lines(int page_index)
{
    PdfResult<std::optional<QString>> text = page_text(page_index);
    if (auto* error = std::get_if<PdfError>(&text))
        return *error;
    const std::optional<QString>& page = std::get<std::optional<QString>>(text);
    if (!page)
        return std::optional<QVector<TextLine>>();
    QVector<TextLine> lines;
    for (const QString& line : page->split(QLatin1Char('\n')))
        lines.append(TextLine {line, 0, false});
    return std::optional<QVector<TextLine>>(std::move(lines));
}

// Implementations keep no state between calls and may be used from any thread.
class PdfTextExtractor
{
public:
    static constexpr const char* MODULE_KIND = "PDF文本提取模块";

    virtual ~PdfTextExtractor() = default;
    virtual PdfResult<std::unique_ptr<PdfDocument>> open(const QString& file_path) = 0;
};

inline PdfError pdf_failure(QString message)
{
    return PdfError {PdfError::Kind::Failed, std::move(message)};
}

inline PdfError pdf_unavailable(QString message)
{
    return PdfError {PdfError::Kind::Unavailable, std::move(message)};
}

} // namespace pdf

#define CORVANEL_PDF_TEXT_EXTRACTOR_IID "org.corvanel.PdfTextExtractor/1.1"
Q_DECLARE_INTERFACE(pdf::PdfTextExtractor, CORVANEL_PDF_TEXT_EXTRACTOR_IID)
