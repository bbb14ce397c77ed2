#include "app/config.h"
#include "app/document_renamer_app.h"
#include "app/high_dpi.h"
#include "app/qt_translations.h"
#include "app/shared_heap.h"
#include "app/single_instance.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    share_one_heap_between_threads();
    // Documents handed over by the desktop ("Open with", "发送到", the context menu, the desktop
    // entry's %F). A window already running takes them, so a verb Explorer starts once per
    // document still gives one window; such a start ends before it loads any of the window system.
    QCoreApplication::setApplicationName(Config::APP_NAME); // names the settings the channel belongs to
    if (SingleInstance::hand_over_early())
        return 0;

    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    QApplication::setApplicationName(Config::APP_NAME);
    QApplication::setApplicationVersion(Config::APP_VERSION);

    const QStringList given = QApplication::arguments().mid(1);
    SingleInstance instance;
    if (instance.start(given) == SingleInstance::Start::HandedOver)
        return 0;

    install_qt_translations(app);
    DocumentRenamerApp window;
    QObject::connect(&instance, &SingleInstance::paths_received, &window, [&window](const QStringList& paths) {
        queue_in_window(window, paths);
    });
    window.add_paths(given);
    window.show();
    return QApplication::exec();
}
