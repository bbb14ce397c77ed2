// The preview of a long list through the window: the time from choosing the folder until every
// row shows its prediction (queueing included), and the longest the event loop went without
// turning meanwhile, against `corvanel-batch --dry-run` on the same folder, which predicts the
// same names, and against the loop's own gaps when idle, all in one run. Before each measurement
// the documents are put out of the page cache (Linux), as after a restart; the two take turns,
// each going first once.
// Usage: QT_QPA_PLATFORM=offscreen bench_preview [N] [CORVANEL_BATCH]   (default 20000; the driver
// beside this program)

#include "app/document_renamer_app.h"
#include "app/preview_rows.h"
#include "bench/dialog_answerer.h"
#include "bench/text_corpus.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Puts the documents of `dir` out of the page cache, as after a restart; false where this system
// offers no way to.
bool evict(const QString& dir)
{
#ifdef Q_OS_LINUX
    for (QDirIterator it(dir, QDir::Files); it.hasNext();) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    return true;
#else
    Q_UNUSED(dir)
    return false;
#endif
}

// Turns the event loop until `done`, and returns the longest gap between two turns in ms.
double longest_stall_until(const std::function<bool()>& done, double& elapsed_ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start(1);
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    elapsed_ms = clock.nsecsElapsed() / 1e6;
    return longest / 1e6;
}

struct WindowFigures
{
    double ms = 0;
    double stall = 0;
    bool ok = false;
};

// A fresh window, its output chosen; the clock runs from choosing the folder to the last row's
// prediction.
WindowFigures preview_in_window(const QDir& base, int count)
{
    WindowFigures figures;
    DocumentRenamerApp window;
    window.show();
    auto* rows = window.findChild<QListWidget*>(QStringLiteral("file_list_widget"));
    DialogAnswerer answerer;
    answerer.typed = base.filePath(QStringLiteral("out"));
    window.select_output_dir();
    answerer.typed = base.filePath(QStringLiteral("src"));
    int checked = 0; // rows known to show a prediction; they fill in order
    bool chosen = false;
    figures.stall = longest_stall_until(
        [&] {
            if (!chosen) {
                chosen = true;
                window.select_folder(); // builds the rows and starts the preview
                if (rows->count() != count) {
                    std::fprintf(stderr, "queued %d of %d documents\n", rows->count(), count);
                    return true;
                }
                figures.ok = true;
            }
            while (checked < count && !rows->item(checked)->data(preview_rows::TextRole).toString().isEmpty())
                ++checked;
            return checked == count;
        },
        figures.ms);
    return figures;
}

double dry_run(const QString& batch, const QDir& base)
{
    QStringList arguments {QStringLiteral("--dry-run"),
                           QStringLiteral("--jsonl"),
                           base.filePath(QStringLiteral("records.jsonl")),
                           base.filePath(QStringLiteral("out"))};
    // The folder's documents as its scan lists them (the driver takes documents, not folders).
    const QDir src(base.filePath(QStringLiteral("src")));
    for (const QString& name : src.entryList(QDir::Files))
        arguments << src.filePath(name);
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(batch, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const QString batch = argc > 2
        ? QString::fromLocal8Bit(argv[2])
        : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvanel-batch"));
    QTemporaryDir root;
    const QDir base(root.path());
    base.mkpath(QStringLiteral("src"));
    base.mkpath(QStringLiteral("out"));
    if (!write_text_corpus(base.filePath(QStringLiteral("src")), count, true)) {
        std::fprintf(stderr, "cannot write the corpus\n");
        return 1;
    }

    // The idle loop's own gaps over a short while: the floor for the stall figure.
    double idle_ms = 0;
    QElapsedTimer idle_clock;
    idle_clock.start();
    const double idle_stall = longest_stall_until([&] { return idle_clock.elapsed() >= 500; }, idle_ms);

    const QString src = base.filePath(QStringLiteral("src"));
    const bool cold = evict(src);
    std::printf(
        "documents: %d, %s\n", count, cold ? "out of the page cache before each measurement" : "cache as it is");
    for (int round = 0; round < 2; ++round) {
        WindowFigures window;
        double alone = 0;
        for (int turn = 0; turn < 2; ++turn) {
            evict(src);
            if ((turn == 0) == (round == 0))
                window = preview_in_window(base, count);
            else
                alone = dry_run(batch, base);
        }
        if (!window.ok || alone < 0) {
            std::fprintf(stderr, "a measurement failed (is %s there?)\n", qPrintable(batch));
            return 1;
        }
        std::printf(
            "round %d (%s first): all rows predicted: window %8.1f ms  baseline corvanel-batch --dry-run %8.1f ms  "
            "ratio %.2f\n",
            round + 1,
            round == 0 ? "window" : "dry run",
            window.ms,
            alone,
            window.ms / alone);
        std::printf("round %d: longest event-loop stall while queueing and predicting: %6.1f ms  baseline idle loop "
                    "%6.1f ms\n",
                    round + 1,
                    window.stall,
                    idle_stall);
    }
    return 0;
}
