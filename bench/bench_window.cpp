// Times a whole run from the window (queued through the folder chooser, copied into an empty
// output directory, every row rewritten, the summary answered) against the worker alone on the
// same documents, in one run. Shows what the window adds to a long batch.
// Usage: QT_QPA_PLATFORM=offscreen bench_window [N]   (default 2000)

#include "app/document_renamer_app.h"
#include "bench/dialog_answerer.h"
#include "worker/rename_thread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    QTemporaryDir root;
    const QDir base(root.path());
    for (const char* name : {"src", "out-window", "out-worker"})
        base.mkpath(QString::fromLatin1(name));
    if (!make_corpus(base.filePath(QStringLiteral("src")), count)) {
        std::fprintf(stderr, "cannot write the corpus\n");
        return 1;
    }

    DocumentRenamerApp window;
    window.show();
    DialogAnswerer answerer;
    answerer.typed = base.filePath(QStringLiteral("src"));
    window.select_folder();
    answerer.typed = base.filePath(QStringLiteral("out-window"));
    window.select_output_dir();

    QElapsedTimer timer;
    timer.start();
    window.start_rename();
    while (!window.statusBar()->currentMessage().startsWith(QStringLiteral("处理完成")))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double window_ms = timer.nsecsElapsed() / 1e6;

    timer.restart();
    RenameThread worker(window.file_list(), base.filePath(QStringLiteral("out-worker")));
    worker.start();
    worker.wait();
    const double worker_ms = timer.nsecsElapsed() / 1e6;

    std::printf("documents: %d\n", count);
    std::printf("run: window %8.1f ms  baseline worker alone %8.1f ms  ratio %.2f\n",
                window_ms,
                worker_ms,
                window_ms / worker_ms);
    return 0;
}
