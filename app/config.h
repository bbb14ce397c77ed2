#pragma once

#include <QString>
#include <QStringList>

// The application's fixed settings. Nothing here is loaded or saved: every value is compiled in,
// and DEFAULT_OUTPUT_DIR is worked out once when the program starts.
struct Config
{
    Config() = delete;

    static const QStringList SUPPORTED_FORMATS;
    static const QString APP_NAME;
    static const QString APP_VERSION;
    static const QString DEFAULT_OUTPUT_DIR;
    static const QString REPORT_FILE_NAME;
    static const QString HELP_TEXT;
    static const QString GUIDE_TEXT; // what the window does today, beside HELP_TEXT
    static const QString GUIDE_POINTER; // below HELP_TEXT: what GUIDE_TEXT holds and where it is
    static const QString REPORT_TEMPLATE;
    static const QString DETAIL_ITEM_TEMPLATE;
    static const QString WEBSITE_URL;
};

namespace config_detail {
// The home directory as the environment gives it, or an empty text when none can be found.
QString home_directory();
// "{home}/Documents" with a forward slash whatever the platform, or "~/Documents" without a home.
QString default_output_dir_for(const QString& home);
// The same, unless that folder does not exist while the system's Documents folder does: then that.
QString default_output_dir_for(const QString& home, const QString& system_documents);
// The system's own Documents folder (Windows' FOLDERID_Documents); empty elsewhere or unknown.
QString system_documents_folder();
} // namespace config_detail
