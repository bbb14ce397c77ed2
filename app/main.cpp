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
    // Documents handed over by the desktop ("Open with", the desktop entry's %F) are queued.
    window.add_paths(QApplication::arguments().mid(1));
    window.show();
    return QApplication::exec();
}
