// The preview of a long list through the window: the time until every row shows its prediction,
// and the longest the event loop went without turning meanwhile, against the same predictions
// computed by BatchPreview alone on one thread, and against the loop's own gaps when idle, all
// in one run. Queueing the list itself is not counted: the clock starts once the rows are built.
// Usage: QT_QPA_PLATFORM=offscreen bench_preview [N]   (default 20000)

#include "app/document_renamer_app.h"
#include "app/preview_rows.h"
#include "bench/dialog_answerer.h"
#include "worker/batch_preview.h"
#include "parser/parser_process.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

bool make_corpus(const QString& dir, int count)
{
    for (int i = 0; i < count; ++i) {
        QFile file(QDir(dir).filePath(QStringLiteral("doc%1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // Every tenth title repeats, so the probe meets collisions inside the batch.
        file.write(QStringLiteral("第%1号文件 季度报告\n").arg(i % 10 == 0 ? 0 : i).toUtf8());
    }
    return true;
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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    QTemporaryDir root;
    const QDir base(root.path());
    base.mkpath(QStringLiteral("src"));
    base.mkpath(QStringLiteral("out"));
    if (!make_corpus(base.filePath(QStringLiteral("src")), count)) {
        std::fprintf(stderr, "cannot write the corpus\n");
        return 1;
    }

    DocumentRenamerApp window;
    window.show();
    auto* rows = window.findChild<QListWidget*>(QStringLiteral("file_list_widget"));
    DialogAnswerer answerer;
    answerer.typed = base.filePath(QStringLiteral("out"));
    window.select_output_dir();

    // The idle loop's own gaps over a short while: the floor for the stall figure.
    double idle_ms = 0;
    QElapsedTimer idle_clock;
    idle_clock.start();
    const double idle_stall = longest_stall_until([&] { return idle_clock.elapsed() >= 500; }, idle_ms);

    answerer.typed = base.filePath(QStringLiteral("src"));
    window.select_folder(); // builds the rows and starts the preview
    if (rows->count() != count) {
        std::fprintf(stderr, "queued %d of %d documents\n", rows->count(), count);
        return 1;
    }
    int checked = 0; // rows known to show a prediction; they fill in order
    double window_ms = 0;
    const double stall = longest_stall_until(
        [&] {
            while (checked < count && !rows->item(checked)->data(preview_rows::TextRole).toString().isEmpty())
                ++checked;
            return checked == count;
        },
        window_ms);

    QElapsedTimer timer;
    timer.start();
    BatchPreview alone(window.file_list(), window.output_dir(), TransferMode::Copy);
    ParserProcess parser;
    alone.set_parser(&parser, {});
    int predicted = 0;
    while (!alone.at_end()) {
        alone.next();
        ++predicted;
    }
    const double alone_ms = timer.nsecsElapsed() / 1e6;

    std::printf("documents: %d (predicted alone: %d)\n", count, predicted);
    std::printf("all rows predicted: window %8.1f ms  baseline BatchPreview alone %8.1f ms  ratio %.2f\n",
                window_ms,
                alone_ms,
                window_ms / alone_ms);
    std::printf("longest event-loop stall while predicting: %6.1f ms  baseline idle loop %6.1f ms  ratio %.1f\n",
                stall,
                idle_stall,
                stall / std::max(idle_stall, 0.001));
    return 0;
}
