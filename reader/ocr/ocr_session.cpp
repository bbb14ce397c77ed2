#include "reader/ocr/ocr_session.h"

#include "reader/reader_module.h"

#include <QCoreApplication>
#include <QDir>

namespace ocr {
namespace {

OcrError unavailable(const QString& message)
{
    return OcrError {OcrError::Kind::Unavailable, message};
}

// The module's root object, loaded once per process by Qt; nullptr with `error` set on failure.
OcrModule* load_module(const OcrSettings& settings, QString& error)
{
    // The recogniser's OpenMP threads would take two to three times the processor for a few per
    // cent of time; the limit is read once, when the runtime loads with the module.
    if (!qEnvironmentVariableIsSet("OMP_THREAD_LIMIT"))
        qputenv("OMP_THREAD_LIMIT", "1");
    const std::variant<OcrModule*, QString> module = reader_module::load_as<OcrModule>(
        settings.module_name, settings.module_dirs ? *settings.module_dirs : reader_module::default_search_dirs());
    if (const auto* failure = std::get_if<QString>(&module)) {
        error = *failure;
        return nullptr;
    }
    return std::get<OcrModule*>(module);
}

} // namespace

OcrSession::OcrSession()
    : OcrSession(OcrSettings())
{
}

OcrSession::OcrSession(OcrSettings settings)
    : m_settings(std::move(settings))
{
}

OcrSession::~OcrSession() = default;

OcrEngine* OcrSession::engine()
{
    if (m_unavailable)
        return nullptr;
    if (!m_engine) {
        QString error;
        OcrModule* module = load_module(m_settings, error);
        if (module == nullptr) {
            m_unavailable = unavailable(error);
            return nullptr;
        }
        OcrResult<std::unique_ptr<OcrEngine>> loaded
            = module->load_engine(m_settings.model_dirs ? *m_settings.model_dirs : default_model_dirs());
        if (auto* failure = std::get_if<OcrError>(&loaded)) {
            m_unavailable = unavailable(failure->message);
            return nullptr;
        }
        m_engine = std::move(std::get<std::unique_ptr<OcrEngine>>(loaded));
    }
    return m_engine.get();
}

OcrResult<std::optional<QString>> OcrSession::recognise_first_line(const QString& pdf_path)
{
    OcrEngine* const loaded = engine();
    if (!loaded)
        return *m_unavailable;
    return loaded->first_page_line(pdf_path, m_settings.time_limit_ms);
}

OcrResult<QVector<RecognisedLine>> OcrSession::recognise_lines(const QString& pdf_path, int max_lines)
{
    OcrEngine* const loaded = engine();
    if (!loaded)
        return *m_unavailable;
    return loaded->first_page_lines(pdf_path, m_settings.time_limit_ms, max_lines);
}

std::optional<QString> OcrSession::unavailable_reason(const OcrSettings& settings)
{
    QString error;
    if (load_module(settings, error) == nullptr)
        return error;
    return std::nullopt;
}

QStringList OcrSession::default_model_dirs()
{
    if (QCoreApplication::instance() == nullptr)
        return {};
    // The parser process lies in the private folder itself; the programs in bin/ reach it.
    const QString app_dir = QCoreApplication::applicationDirPath();
    QStringList dirs {QDir(app_dir).filePath(QStringLiteral("tessdata"))};
    const QString installed
        = QDir::cleanPath(app_dir + QStringLiteral("/" CORVANEL_OCR_PRIVATE_RELATIVE_DIR "/tessdata"));
    if (!dirs.contains(installed))
        dirs << installed;
    return dirs;
}

} // namespace ocr
