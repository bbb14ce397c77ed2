#pragma once

#include <QString>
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
};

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

#define CORVANEL_PDF_TEXT_EXTRACTOR_IID "org.corvanel.PdfTextExtractor/1.0"
Q_DECLARE_INTERFACE(pdf::PdfTextExtractor, CORVANEL_PDF_TEXT_EXTRACTOR_IID)
