#include "app/config.h"
#include "app/document_renamer_app.h"
#include "app/high_dpi.h"
#include "app/qt_translations.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    QApplication::setApplicationName(Config::APP_NAME);
    QApplication::setApplicationVersion(Config::APP_VERSION);
    install_qt_translations(app);

    DocumentRenamerApp window;
    window.show();
    return QApplication::exec();
}
