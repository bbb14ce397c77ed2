// The window's document list at a large size, phase by phase, as a user goes through it: queueing
// a folder, the preview filling every row, a run copying every document, and undoing that run. For
// each phase the time it took, the longest the event loop went without turning, and the resident
// size after it; the peak against corvanel-batch copying the same documents, measured first in
// the same run.
// Usage: QT_QPA_PLATFORM=offscreen bench_window_list [N] [CORVANEL_BATCH] [queue]   (default 20000;
// with "queue", only the queueing and the preview, without the baseline, for a profiler)

#include "app/document_renamer_app.h"
#include "app/preview_controller.h"
#include "app/shared_heap.h"
#include "bench/dialog_answerer.h"
#include "bench/long_command_lines.h"
#include "bench/text_corpus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// What the allocator hands out and has not been given back: the resident size less what it keeps
// in reserve. 0 where the C library does not say.
double heap_in_use_mb()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

struct Phase
{
    double ms = 0;
    qint64 stall_ms = 0;
    double peak_heap_mb = 0; // the most the heap held, looked at between two turns of the loop
};

// Turns the event loop until `done`; the longest gap between two turns of a timer asking to fire
// every millisecond.
Phase watch(const std::function<void()>& start, const std::function<bool()>& done)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer gap;
    qint64 longest = 0;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { longest = std::max(longest, gap.restart()); });
    QElapsedTimer clock;
    clock.start();
    gap.start();
    timer.start(1);
    QTimer::singleShot(0, &timer, start);
    QApplication::processEvents();
    // Seldom: asking locks every arena of the allocator while it counts, which slows the threads.
    double peak_heap = heap_in_use_mb();
    QElapsedTimer since_looked;
    since_looked.start();
    while (!done()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (since_looked.elapsed() >= 500) {
            peak_heap = std::max(peak_heap, heap_in_use_mb());
            since_looked.restart();
        }
    }
    peak_heap = std::max(peak_heap, heap_in_use_mb());
    QApplication::processEvents();
    timer.stop();
    return {clock.nsecsElapsed() / 1e6, std::max(longest, gap.elapsed()), peak_heap};
}

double resident_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The peak resident size of this process, or of its children waited for; 0 on Windows.
double peak_mb(bool children)
{
#ifdef Q_OS_WIN
    Q_UNUSED(children)
    return 0;
#else
    rusage usage {};
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    share_one_heap_between_threads(); // as the application starts
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const QString batch = argc > 2
        ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath()
        : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvanel-batch"));
    const bool queue_only = argc > 3 && QByteArray(argv[3]) == "queue";
    QTemporaryDir root;
    const QDir base(root.path());
    // The run history the window writes (a journal of every document) goes with the corpus, not
    // into the data folder of whoever runs this.
    qputenv("XDG_DATA_HOME", base.filePath(QStringLiteral("data")).toLocal8Bit());
    for (const char* name : {"src", "out-window", "out-batch"})
        base.mkpath(QString::fromLatin1(name));
    if (!write_text_corpus(base.filePath(QStringLiteral("src")), count, true)) {
        std::fprintf(stderr, "cannot write the corpus\n");
        return 1;
    }

    allow_long_command_lines();
    QStringList arguments {QStringLiteral("--jsonl"),
                           base.filePath(QStringLiteral("records.jsonl")),
                           base.filePath(QStringLiteral("out-batch"))};
    QDirIterator listing(base.filePath(QStringLiteral("src")), QDir::Files);
    while (listing.hasNext()) {
        listing.next();
        arguments << listing.fileName();
    }
    double batch_ms = 0;
    double batch_peak = 0;
    QProcess driver;
    driver.setWorkingDirectory(base.filePath(QStringLiteral("src")));
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    if (!queue_only)
        driver.start(batch, arguments);
    if (!queue_only && (!driver.waitForFinished(-1) || driver.exitCode() != 0)) {
        std::fprintf(
            stderr, "%s failed: %s, exit %d\n", qPrintable(batch), qPrintable(driver.errorString()), driver.exitCode());
        return 1;
    }
    batch_ms = clock.nsecsElapsed() / 1e6;
    batch_peak = peak_mb(/*children=*/true);

    DocumentRenamerApp window;
    window.show();
    auto* preview = window.findChild<PreviewController*>();
    bool preview_done = false;
    QObject::connect(preview, &PreviewController::preview_complete, &window, [&] { preview_done = true; });
    DialogAnswerer answerer;
    answerer.yes_to_questions = true; // the undo's confirmation defaults to No
    const double idle_mb = resident_mb();
    const double idle_heap = heap_in_use_mb();

    answerer.typed = base.filePath(QStringLiteral("src"));
    const Phase queue = watch([&] { window.select_folder(); }, [&] { return window.file_list().size() >= count; });
    const double queued_mb = resident_mb();
    const double queued_heap = heap_in_use_mb();
    const Phase previewing = watch([] {}, [&] { return preview_done; });
    const double previewed_mb = resident_mb();
    const double previewed_heap = heap_in_use_mb();
    if (queue_only) {
        std::printf("queue %.1f ms, longest stall %lld ms, %.0f MB; preview %.1f ms, longest stall %lld ms, %.0f MB\n",
                    queue.ms,
                    queue.stall_ms,
                    queued_mb,
                    previewing.ms,
                    previewing.stall_ms,
                    previewed_mb);
        return 0;
    }

    answerer.typed = base.filePath(QStringLiteral("out-window"));
    window.select_output_dir();
    preview_done = false;
    QApplication::processEvents();
    const auto status_starts
        = [&](const char* text) { return window.statusBar()->currentMessage().startsWith(QString::fromUtf8(text)); };
    const Phase run = watch([&] { window.start_rename(); }, [&] { return status_starts("处理完成"); });
    const double run_mb = resident_mb();
    const double run_heap = heap_in_use_mb();
    // The preview for the next run follows the run's end; undo waits for it, as a person would.
    const Phase after_run = watch([] {}, [&] { return preview_done; });
    const double after_run_mb = resident_mb();
    const double after_run_heap = heap_in_use_mb();
    const Phase undo = watch([&] { window.undo_last_rename(); }, [&] { return status_starts("已撤销"); });
    const double undone_mb = resident_mb();
    const double undone_heap = heap_in_use_mb();
    const double window_peak = peak_mb(/*children=*/false);

    std::printf("documents: %d\n", count);
    std::printf("phase          time ms   longest stall ms   heap peak MB   resident MB after   heap MB after\n");
    std::printf(
        "idle window                                                 %6.0f           %6.0f\n", idle_mb, idle_heap);
    const auto row = [](const char* name, const Phase& phase, double resident, double heap) {
        std::printf("%-12s %9.1f   %8lld           %6.0f", name, phase.ms, phase.stall_ms, phase.peak_heap_mb);
        if (resident > 0)
            std::printf("         %6.0f           %6.0f", resident, heap);
        std::printf("\n");
    };
    row("queue", queue, queued_mb, queued_heap);
    row("preview", previewing, previewed_mb, previewed_heap);
    row("run", run, run_mb, run_heap);
    row("next preview", after_run, after_run_mb, after_run_heap);
    row("undo", undo, undone_mb, undone_heap);
    std::printf("corvanel-batch run %.1f ms, peak %.0f MB\n", batch_ms, batch_peak);
    std::printf("window peak %.0f MB, ratio to corvanel-batch %.2f\n", window_peak, window_peak / batch_peak);
    return 0;
}
