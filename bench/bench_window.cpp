// Times a whole run from the window (queued through the folder chooser, copied into an empty
// output directory, every row rewritten, the summary answered) against corvanel-batch on the
// same documents, in one run, and watches the event loop meanwhile:
//   queue    choosing a folder of N documents: the longest stall of the event loop
//   run      the window's run against corvanel-batch's, the longest stall during the run
//   memory   the peak resident size of this process after the run
// Usage: QT_QPA_PLATFORM=offscreen bench_window [N] [CORVANEL_BATCH] [in-place]   (default 2000;
// the batch driver beside this program; in-place renames the documents inside their folder)

#include "app/document_renamer_app.h"
#include "bench/dialog_answerer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

bool make_corpus(const QString& dir, int count)
{
    for (int i = 0; i < count; ++i) {
        QFile file(QDir(dir).filePath(QStringLiteral("doc%1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("第%1号文件 季度报告\n").arg(i).toUtf8());
    }
    return true;
}

// The longest time the event loop went without turning, seen through a timer that asks to fire
// every millisecond.
class StallWatch
{
public:
    StallWatch()
    {
        QObject::connect(
            &m_timer, &QTimer::timeout, &m_timer, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.setTimerType(Qt::PreciseTimer);
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start(1);
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

void sync_disk()
{
#ifndef Q_OS_WIN
    ::sync();
#endif
}

double peak_resident_mb()
{
#ifdef Q_OS_WIN
    return 0;
#else
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const QString batch = argc > 2
        ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath()
        : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvanel-batch"));
    // In place: each side renames its own copy of the corpus inside its folder.
    const bool in_place = argc > 3 && QByteArray(argv[3]) == "in-place";
    QTemporaryDir root;
    const QDir base(root.path());
    for (const char* name : {"src", "src-batch", "out-window", "out-batch"})
        base.mkpath(QString::fromLatin1(name));
    if (!make_corpus(base.filePath(QStringLiteral("src")), count)
        || (in_place && !make_corpus(base.filePath(QStringLiteral("src-batch")), count))) {
        std::fprintf(stderr, "cannot write the corpus\n");
        return 1;
    }

    DocumentRenamerApp window;
    window.show();
    DialogAnswerer answerer;
    StallWatch watch;
    answerer.typed = base.filePath(QStringLiteral("src"));
    QElapsedTimer timer;
    timer.start();
    watch.start();
    QTimer::singleShot(0, &window, &DocumentRenamerApp::select_folder);
    while (window.file_list().size() < count)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QApplication::processEvents();
    const qint64 queue_stall_ms = watch.stop();
    const double queue_ms = timer.nsecsElapsed() / 1e6;
    answerer.typed = base.filePath(in_place ? QStringLiteral("src") : QStringLiteral("out-window"));
    window.select_output_dir();
    const QStringList queued = window.file_list();

    // Both runs start with nothing left for the disk to write: the corpus was just written.
    sync_disk();
    timer.restart();
    watch.start();
    window.start_rename();
    while (!window.statusBar()->currentMessage().startsWith(QStringLiteral("处理完成")))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double window_ms = timer.nsecsElapsed() / 1e6;
    const qint64 run_stall_ms = watch.stop();
    const double peak_mb = peak_resident_mb();

    // The same list, relative to the corpus so the command line stays short.
    QStringList arguments {QStringLiteral("--jsonl"),
                           base.filePath(QStringLiteral("records.jsonl")),
                           base.filePath(in_place ? QStringLiteral("src-batch") : QStringLiteral("out-batch"))};
    for (const QString& path : queued) {
        const QString relative = base.relativeFilePath(path);
        // In place the paths are whole, so that each one's folder is the output directory.
        arguments << (in_place ? base.filePath(QStringLiteral("src-batch/") + relative.mid(4)) : relative);
    }
    QProcess driver;
    driver.setWorkingDirectory(base.path());
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sync_disk();
    timer.restart();
    driver.start(batch, arguments);
    if (!driver.waitForFinished(-1) || driver.exitCode() != 0) {
        std::fprintf(
            stderr, "%s failed: %s, exit %d\n", qPrintable(batch), qPrintable(driver.errorString()), driver.exitCode());
        return 1;
    }
    const double batch_ms = timer.nsecsElapsed() / 1e6;

    std::printf("documents: %d\n", count);
    std::printf("queue:  %8.1f ms from the folder chooser, longest stall %lld ms\n", queue_ms, queue_stall_ms);
    std::printf("run:    window %8.1f ms  baseline corvanel-batch %8.1f ms  ratio %.2f  longest stall %lld ms\n",
                window_ms,
                batch_ms,
                window_ms / batch_ms,
                run_stall_ms);
    std::printf("memory: peak %.0f MB\n", peak_mb);
    // One line per scenario for bench/run-all: scenario|product|floor|ratio|goal.
    std::printf("ROW|window run, %d documents%s|%.0f ms|%.0f ms: corvanel-batch|%.2f|≤ 1.2\n",
                count,
                in_place ? " renamed in place" : "",
                window_ms,
                batch_ms,
                window_ms / batch_ms);
    std::printf("ROW|longest stall: queueing / run|%lld ms / %lld ms|-|-|≤ 100 ms\n", queue_stall_ms, run_stall_ms);
    std::printf("ROW|peak memory of the window run|%.0f MB|-|-|< 200 MB\n", peak_mb);
    return 0;
}
