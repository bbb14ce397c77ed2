#pragma once

#include "reader/ocr/ocr_engine.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace ocr {

// One document may spend at most this long in text recognition.
constexpr int DEFAULT_TIME_LIMIT_MS = 20000;

struct OcrSettings
{
    QString module_name = QStringLiteral("corvanel_ocr_tesseract");
    std::optional<QStringList> module_dirs; // where the PDF modules are looked for when absent
    std::optional<QStringList> model_dirs; // OcrSession::default_model_dirs() when absent
    int time_limit_ms = DEFAULT_TIME_LIMIT_MS;
};

// Text recognition for one batch: the module and its language models are loaded on the first
// document that needs them and kept until the session ends, so a batch pays for loading once.
// Used by one thread at a time.
class OcrSession
{
public:
    OcrSession();
    explicit OcrSession(OcrSettings settings);
    ~OcrSession();
    OcrSession(const OcrSession&) = delete;
    OcrSession& operator=(const OcrSession&) = delete;

    // The first line of the PDF's first page by text recognition, or nullopt when the page shows
    // none. A module or models that cannot be loaded give Kind::Unavailable, now and for every
    // later call, without a second attempt.
    OcrResult<std::optional<QString>> recognise_first_line(const QString& pdf_path);
    // The first lines of the top of the PDF's first page, at most max_lines (OcrEngine::first_page_lines),
    // with the same unavailability.
    OcrResult<QVector<RecognisedLine>> recognise_lines(const QString& pdf_path, int max_lines);
    // True once recognise_first_line has reported the module or models unavailable.
    bool reported_unavailable() const { return m_unavailable.has_value(); }

    // Why text recognition cannot be offered here (the module is missing or does not load), or
    // nullopt when the module loads. Does not load the language models.
    static std::optional<QString> unavailable_reason(const OcrSettings& settings = OcrSettings());
    // "tessdata" beside the program, then in the private folder of an installed layout (with the
    // parser process and the modules).
    static QStringList default_model_dirs();

private:
    // The engine, loaded on first use; nullptr with the reason kept once it cannot be.
    OcrEngine* engine();

    const OcrSettings m_settings;
    std::unique_ptr<OcrEngine> m_engine;
    std::optional<OcrError> m_unavailable;
};

} // namespace ocr
