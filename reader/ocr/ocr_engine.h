#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtPlugin>

#include <memory>
#include <optional>
#include <variant>

// The small interface that text recognition sits behind. The recogniser lives in a module of its
// own, loaded at run time, so a program built or installed without it runs and says OCR is
// unavailable.
namespace ocr {

struct OcrError
{
    enum class Kind {
        Unavailable, // the module, a library it needs or its language models are missing
        TimedOut, // the time limit ran out before a line was found
        Failed, // the file cannot be opened or rendered
    };
    Kind kind = Kind::Failed;
    QString message;
};

template<typename T> using OcrResult = std::variant<T, OcrError>;

// A line recognised on a page, with the height it is drawn at.
struct RecognisedLine
{
    QString text;
    double points = 0; // the height of the line's box, in points: larger for larger type
};

// One loaded set of language models. Loading them is the costly part (a few hundred
// milliseconds, some 80 MB), so an engine is made once and used for many documents, by one
// thread at a time.
class OcrEngine
{
public:
    virtual ~OcrEngine() = default;
    // The first text line of the first page of the PDF at pdf_path, as a person reads the page,
    // or nullopt when the page shows none. Gives up with Kind::TimedOut once time_limit_ms have
    // passed.
    virtual OcrResult<std::optional<QString>> first_page_line(const QString& pdf_path, int time_limit_ms) = 0;
    // The first acceptable lines of the top half of the PDF's first page, at most max_lines, top
    // to bottom: what a title may be chosen from. Empty when the page shows none; the same
    // time limit.
    virtual OcrResult<QVector<RecognisedLine>>
    first_page_lines(const QString& pdf_path, int time_limit_ms, int max_lines) = 0;
};

// The module's root object.
class OcrModule
{
public:
    static constexpr const char* MODULE_KIND = "OCR模块";

    virtual ~OcrModule() = default;
    // model_dirs: folders to look in for the language models, in order; the recogniser's own
    // default folder is tried after them.
    virtual OcrResult<std::unique_ptr<OcrEngine>> load_engine(const QStringList& model_dirs) = 0;
};

} // namespace ocr

#define CORVANEL_OCR_MODULE_IID "org.corvanel.OcrModule/1.1"
Q_DECLARE_INTERFACE(ocr::OcrModule, CORVANEL_OCR_MODULE_IID)
