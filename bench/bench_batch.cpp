// Times a whole rename batch against the plainest way to do the same file work, in one run:
//   copy:     RenameThread copying N text files   vs  QFile::copy of the same files
//   in place: RenameThread renaming N text files  vs  QFile::rename of the same files
// Usage: bench_batch [N]   (default 2000)

#include "worker/rename_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QStringList make_corpus(const QString& dir, int count)
{
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("doc%1.txt").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QStringLiteral("第%1号文件 季度报告\n").arg(i % 50).toUtf8());
        file.write(QByteArray(4096, 'x'));
        files << path;
    }
    return files;
}

double run_worker(const QStringList& files, const QString& out)
{
    QElapsedTimer timer;
    timer.start();
    RenameThread worker(files, out);
    worker.start();
    worker.wait();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    const QString out_worker = root.filePath(QStringLiteral("out-worker"));
    const QString out_plain = root.filePath(QStringLiteral("out-plain"));
    QDir().mkpath(src);
    QDir().mkpath(out_worker);
    QDir().mkpath(out_plain);
    const QStringList files = make_corpus(src, count);
    if (files.size() != count) {
        std::fprintf(stderr, "cannot write the corpus\n");
        return 1;
    }

    const double worker_copy_ms = run_worker(files, out_worker);
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : files)
        QFile::copy(path, QDir(out_plain).filePath(QFileInfo(path).fileName()));
    const double plain_copy_ms = timer.nsecsElapsed() / 1e6;

    // In place: the worker renames the copies it just made inside their own directory.
    const QStringList in_place = QDir(out_worker).entryList(QDir::Files);
    QStringList in_place_paths;
    for (const QString& name : in_place)
        in_place_paths << QDir(out_worker).filePath(name);
    const double worker_rename_ms = run_worker(in_place_paths, out_worker);
    timer.restart();
    for (const QString& name : QDir(out_plain).entryList(QDir::Files))
        QFile::rename(QDir(out_plain).filePath(name), QDir(out_plain).filePath(QStringLiteral("r-") + name));
    const double plain_rename_ms = timer.nsecsElapsed() / 1e6;

    std::printf("documents: %d (4 KiB each)\n", count);
    std::printf("copy:     worker %8.1f ms  baseline QFile::copy   %8.1f ms  ratio %.2f\n",
                worker_copy_ms,
                plain_copy_ms,
                worker_copy_ms / plain_copy_ms);
    std::printf("in place: worker %8.1f ms  baseline QFile::rename %8.1f ms  ratio %.2f\n",
                worker_rename_ms,
                plain_rename_ms,
                worker_rename_ms / plain_rename_ms);
    return 0;
}
