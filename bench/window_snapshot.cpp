// Renders the main window as a user sees it, for scripts/screenshot:
//     corvanel-snapshot OUTPUT.png [--output-dir DIR] [--run] [--ocr] [--whole-screen] [--edit ROW] FILE...
// The files are queued the way a user queues them, through the window's own file chooser; with
// --output-dir the output directory is picked through its chooser too, and --run starts a run
// and waits for its summary before taking the picture, with the details log open. --whole-screen shows the whole
// screen, to see how the window sits on it. --edit opens the name editor of that row (from 0) once
// the preview has settled, and the picture shows it open.
#include "app/document_renamer_app.h"
#include "app/high_dpi.h"
#include "app/qt_translations.h"
#include "bench/dialog_answerer.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

QString quoted(const QStringList& paths)
{
    QStringList parts;
    for (const QString& path : paths)
        parts << QLatin1Char('"') + path + QLatin1Char('"');
    return parts.join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char* argv[])
{
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    install_qt_translations(app);
    QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(
            stderr,
            "usage: corvanel-snapshot OUTPUT.png [--output-dir DIR] [--run] [--ocr] [--whole-screen] FILE...\n");
        return 2;
    }
    const QString png = args.takeFirst();
    QString output_dir;
    bool run = false;
    bool whole_screen = false;
    bool ocr = false;
    int edit_row = -1;
    QStringList files;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--output-dir") && !args.isEmpty())
            output_dir = args.takeFirst();
        else if (arg == QLatin1String("--run"))
            run = true;
        else if (arg == QLatin1String("--ocr"))
            ocr = true;
        else if (arg == QLatin1String("--whole-screen"))
            whole_screen = true;
        else if (arg == QLatin1String("--edit") && !args.isEmpty())
            edit_row = args.takeFirst().toInt();
        else
            files << arg;
    }

    DocumentRenamerApp window;
    window.show();
    DialogAnswerer answerer;
    if (!files.isEmpty()) {
        answerer.typed = quoted(files);
        window.select_files();
    }
    if (!output_dir.isEmpty()) {
        answerer.typed = output_dir;
        window.select_output_dir();
    }
    if (ocr && window.ocr_toggle()->isEnabled())
        window.ocr_toggle()->setChecked(true);
    if (run) {
        window.start_rename();
        // The summary box is answered by its default button; the status bar tells the run is over.
        while (!window.statusBar()->currentMessage().startsWith(QStringLiteral("处理完成")))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        // The picture of a finished run shows what the readers said, too.
        if (auto* log_toggle = window.findChild<QToolButton*>(QStringLiteral("run_log_toggle")))
            log_toggle->setChecked(true);
    }

    // Let the window settle at its final size (and the preview, for the editor) before painting it.
    if (edit_row >= 0)
        QTimer::singleShot(1500, &window, [&window, edit_row] { window.edit_name(edit_row); });
    QTimer::singleShot(edit_row >= 0 ? 2500 : 300, &window, [&window, &png, whole_screen] {
        const QPixmap picture = whole_screen ? window.screen()->grabWindow(0) : window.grab();
        const bool saved = picture.save(png);
        if (!saved)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
