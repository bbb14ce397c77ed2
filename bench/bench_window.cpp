// A whole batch as the person starts it from the window (the folder chosen, its documents queued
// and previewed, the run started, every row rewritten, the summary answered), against the worker
// alone (the folder's scan and RenameThread, no window) and against corvanel-batch, each in a
// process of its own, timed from the person's action to the end of the run, taking turns (each
// goes first once over the rounds), each writing into an empty output directory of its own:
//   run      the window's time against the worker's (with the undo journal the window writes) and
//            the driver's
//   stalls   the longest the window's event loop went without turning, queueing and running
//   memory   each process's peak resident size: the window's against the worker's
// Usage: QT_QPA_PLATFORM=offscreen bench_window [N] [CORVANEL_BATCH] [in-place] [ROUNDS]
//   (default 2000 documents, the driver beside this program, copies, 2 rounds; in-place renames
//   a fresh copy of the documents inside their folder each time)
//   bench_window --window|--worker FOLDER OUTPUT N [in-place]   is one side's process

#include "app/document_queue.h"
#include "app/document_renamer_app.h"
#include "app/run_history.h"
#include "app/shared_heap.h"
#include "bench/dialog_answerer.h"
#include "bench/long_command_lines.h"
#include "bench/text_corpus.h"
#include "worker/rename_result.h"
#include "worker/rename_thread.h"
#include "worker/run_journal.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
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
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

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

// The window's side: from choosing the folder to the summary answered. Prints
// "ms peak_mb queue_stall_ms run_stall_ms".
int window_side(const QString& folder, const QString& output, int count, bool in_place)
{
    DocumentRenamerApp window;
    window.show();
    DialogAnswerer answerer;
    answerer.yes_to_questions = true; // "其中 N 个文件位于输出目录中，将直接改名" when in place
    answerer.typed = output;
    window.select_output_dir();
    StallWatch watch;
    QElapsedTimer timer;
    answerer.typed = folder;
    timer.start();
    watch.start();
    QTimer::singleShot(0, &window, &DocumentRenamerApp::select_folder);
    while (window.file_list().size() < count)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QApplication::processEvents();
    const qint64 queue_stall = watch.stop();
    watch.start();
    window.start_rename();
    while (!window.statusBar()->currentMessage().startsWith(QStringLiteral("处理完成")))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double ms = timer.nsecsElapsed() / 1e6;
    const qint64 run_stall = watch.stop();
    Q_UNUSED(in_place)
    std::printf("%.1f %.1f %lld %lld\n", ms, peak_resident_mb(), queue_stall, run_stall);
    return window.results().size() == count ? 0 : 1;
}

// The worker's side: the folder's scan, then the run on it, writing the undo journal into the run
// history as the window's run does. Prints "ms peak_mb".
int worker_side(const QString& folder, const QString& output, int count)
{
    QElapsedTimer timer;
    timer.start();
    const QStringList documents = DocumentQueue::documents_in(folder);
    RenameThread worker(documents, output);
    auto created = run_history::begin(journal_header_for(output, documents, QStringLiteral("bench")));
    auto* journal = std::get_if<std::unique_ptr<RunJournal>>(&created);
    if (!journal) {
        std::fprintf(stderr, "cannot write the journal\n");
        return 1;
    }
    worker.set_journal(journal->get());
    int done = 0;
    QObject::connect(&worker, &RenameThread::item_completed, &worker, [&done](const RenameResult&) { ++done; });
    QObject::connect(
        &worker, &RenameThread::finished_signal, &worker, [](const RenameStats&) { QApplication::quit(); });
    worker.start();
    QApplication::exec();
    worker.wait();
    run_history::end(std::move(*journal));
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%.1f %.1f\n", ms, peak_resident_mb());
    return done == count ? 0 : 1;
}

struct Side
{
    QString name;
    QList<double> ms {};
    QList<double> peak_mb {};
    QList<double> queue_stall {};
    QList<double> run_stall {};
};

// One side's process; its figures, or nothing when it failed.
std::optional<QList<double>> run_side(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return std::nullopt;
    }
    QList<double> figures;
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    for (const QByteArray& field : lines.last().split(' '))
        figures << field.toDouble();
    if (figures.isEmpty() || figures.first() == 0)
        figures.prepend(timer.nsecsElapsed() / 1e6); // the driver prints nothing: its whole process
    return figures;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 5 && (std::strcmp(argv[1], "--window") == 0 || std::strcmp(argv[1], "--worker") == 0)) {
        share_one_heap_between_threads(); // as the application starts
        QApplication app(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const QString output = QString::fromLocal8Bit(argv[3]);
        const int count = std::atoi(argv[4]);
        const bool in_place = argc > 5 && QByteArray(argv[5]) == "in-place";
        return std::strcmp(argv[1], "--window") == 0 ? window_side(folder, output, count, in_place)
                                                     : worker_side(folder, output, count);
    }

    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const QString batch = argc > 2
        ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath()
        : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvanel-batch"));
    const bool in_place = argc > 3 && QByteArray(argv[3]) == "in-place";
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 2;
    const QString self = QCoreApplication::applicationFilePath();
    allow_long_command_lines(); // the driver is given every document by name
    QTemporaryDir root;
    const QDir base(root.path());
    // The run history the sides write (a journal of every document) goes with the corpus, not
    // into the data folder of whoever runs this.
    qputenv("XDG_DATA_HOME", base.filePath(QStringLiteral("data")).toLocal8Bit());
    if (!write_text_corpus(base.filePath(QStringLiteral("src")), count, false)) {
        std::fprintf(stderr, "cannot write the corpus\n");
        return 1;
    }

    std::vector<Side> sides {
        {QStringLiteral("window")}, {QStringLiteral("worker")}, {QStringLiteral("corvanel-batch")}};
    for (int round = 0; round < rounds; ++round) {
        // Forwards in even rounds, backwards in odd ones: each side goes first once in two rounds.
        for (int turn = 0; turn < 3; ++turn) {
            const int which = round % 2 == 0 ? turn : 2 - turn;
            const QString tag = QStringLiteral("%1-%2").arg(which).arg(round);
            // In place each side renames a fresh copy of the documents inside their own folder.
            QString folder = base.filePath(QStringLiteral("src"));
            QString output = base.filePath(QStringLiteral("out-") + tag);
            if (in_place) {
                folder = output = base.filePath(QStringLiteral("in-place-") + tag);
                if (!write_text_corpus(folder, count, false))
                    return 1;
            } else {
                base.mkpath(QStringLiteral("out-") + tag);
            }
            sync_disk();
            std::optional<QList<double>> figures;
            if (which == 2) {
                QStringList arguments {
                    QStringLiteral("--jsonl"), base.filePath(QStringLiteral("records-") + tag), output};
                for (const QString& name : DocumentQueue::documents_in(folder))
                    arguments << name;
                figures = run_side(batch, arguments);
            } else {
                QStringList arguments {which == 0 ? QStringLiteral("--window") : QStringLiteral("--worker"),
                                       folder,
                                       output,
                                       QString::number(count)};
                if (in_place)
                    arguments << QStringLiteral("in-place");
                figures = run_side(self, arguments);
            }
            if (!figures)
                return 1;
            Side& side = sides[size_t(which)];
            side.ms << figures->value(0);
            side.peak_mb << figures->value(1);
            side.queue_stall << figures->value(2);
            side.run_stall << figures->value(3);
        }
    }

    const Side& window = sides[0];
    const Side& worker = sides[1];
    const Side& driver = sides[2];
    std::printf("documents: %d%s, %d rounds taking turns\n", count, in_place ? ", renamed in place" : "", rounds);
    for (int round = 0; round < rounds; ++round)
        std::printf("round %d: window %8.1f ms  worker alone %8.1f ms  corvanel-batch %8.1f ms  ratios %.2f / %.2f\n",
                    round + 1,
                    window.ms.at(round),
                    worker.ms.at(round),
                    driver.ms.at(round),
                    window.ms.at(round) / worker.ms.at(round),
                    window.ms.at(round) / driver.ms.at(round));
    const double ratio_worker = median(window.ms) / median(worker.ms);
    const double ratio_driver = median(window.ms) / median(driver.ms);
    std::printf("memory: window peak %.0f MB, worker alone %.0f MB, ratio %.2f\n",
                median(window.peak_mb),
                median(worker.peak_mb),
                median(window.peak_mb) / std::max(1.0, median(worker.peak_mb)));
    std::printf("stalls: queueing %.0f ms, running %.0f ms (longest over the rounds)\n",
                *std::max_element(window.queue_stall.begin(), window.queue_stall.end()),
                *std::max_element(window.run_stall.begin(), window.run_stall.end()));
    // One line per scenario for bench/run-all: scenario|product|floor|ratio|goal.
    const QString what
        = QStringLiteral("%1 documents%2").arg(count).arg(in_place ? QStringLiteral(" renamed in place") : QString());
    std::printf("ROW|window run, %s, from choosing the folder|%.0f ms|%.0f ms: worker alone|%.2f|≤ 1.1\n",
                qPrintable(what),
                median(window.ms),
                median(worker.ms),
                ratio_worker);
    std::printf("ROW|window run, %s, from choosing the folder|%.0f ms|%.0f ms: corvanel-batch|%.2f|-\n",
                qPrintable(what),
                median(window.ms),
                median(driver.ms),
                ratio_driver);
    std::printf("ROW|longest stall: queueing / run|%.0f ms / %.0f ms|-|-|≤ 100 ms\n",
                *std::max_element(window.queue_stall.begin(), window.queue_stall.end()),
                *std::max_element(window.run_stall.begin(), window.run_stall.end()));
    std::printf("ROW|peak memory: window / worker alone|%.0f MB|%.0f MB|%.2f|≤ 2\n",
                median(window.peak_mb),
                median(worker.peak_mb),
                median(window.peak_mb) / std::max(1.0, median(worker.peak_mb)));
    return 0;
}
