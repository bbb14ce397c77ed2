// Times start-up to the window's first complete paint: the main window started as main() starts it,
// in a program linked as the application is, against a minimal Qt Widgets window (one label) in a
// program linked against Qt Widgets alone (startup_minimal_window), each in a fresh process. Runs
// alternate; the median counts. The time runs from the parent's start of the process to the line
// the child writes once its window has been painted whole, so loading the libraries is included.
//   bench_startup [RUNS]        (default 15) compares the two
//   bench_startup --child       is the window's process
// Usage: QT_QPA_PLATFORM=offscreen bench_startup [RUNS]

#include "app/config.h"
#include "app/document_renamer_app.h"
#include "app/high_dpi.h"
#include "app/qt_translations.h"
#include "bench/first_paint.h"
#include "bench/timing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int child(int argc, char* argv[])
{
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    QApplication::setApplicationName(Config::APP_NAME);
    QApplication::setApplicationVersion(Config::APP_VERSION);
    install_qt_translations(app);
    DocumentRenamerApp window;
    new ReadyOnFirstPaint(window);
    window.add_paths({});
    window.show();
    return QApplication::exec();
}

double time_child(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // The window writes diagnostic lines of its own before it is ready.
    for (bool ready = false; !ready;) {
        while (!ready && process.canReadLine())
            ready = process.readLine() == "ready\n";
        if (!ready && !process.waitForReadyRead(10000))
            break;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    process.waitForFinished(10000);
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString self = QCoreApplication::applicationFilePath();
    const QString minimal
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("startup_minimal_window"));
    const QStringList as_child {QStringLiteral("--child")};
    time_child(self, as_child); // the first start also fills the disk cache
    time_child(minimal, {});
    std::vector<double> window_ms, minimal_ms;
    for (int run = 0; run < runs; ++run) {
        window_ms.push_back(time_child(self, as_child));
        minimal_ms.push_back(time_child(minimal, {}));
    }
    std::printf("start-up to the first complete paint, median of %d: window %.1f ms  minimal Qt Widgets window "
                "%.1f ms  ratio %.2f\n",
                runs,
                median(window_ms),
                median(minimal_ms),
                median(window_ms) / median(minimal_ms));
    // One line for bench/run-all: scenario|product|floor|ratio|goal.
    std::printf("ROW|start-up to the first complete paint|%.1f ms|%.1f ms: minimal Qt Widgets window|%.2f|≤ 1.5\n",
                median(window_ms),
                median(minimal_ms),
                median(window_ms) / median(minimal_ms));
    return 0;
}
