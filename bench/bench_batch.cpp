// Times a whole rename batch against the plainest program that does the same file work with the
// same guarantee, in one run (rounds alternate, the median counts):
//   copy:     RenameThread copying N small text files into an empty directory
//             vs  a loop of system calls: check and open each source, read its first line,
//                 probe the name, write an unnamed temporary, set its mode and times; per 64
//                 copies one flush of the file system, then a link to each final name
//   in place: RenameThread renaming N text files inside their own directory
//             vs  a loop of system calls: check and open, read the first line, probe, no-replace rename
//   one title: RenameThread copying N text files that all have the same first line (each then
//             gets the next "_N") vs the same worker copying N files with distinct first lines
//   repeats:  RenameThread copying N text files whose titles come ten times each, as scans of one
//             form do, vs the copy loop above taking the next free "_N" per title (a counter per
//             title and the names its group has not linked yet)
// Usage: bench_batch [N] [ROUNDS]   (defaults 5000 and 3)

#include "bench/timing.h"
#include "worker/rename_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// With `titles` > 0, the documents' first lines are that many titles in turn.
QStringList make_corpus(const QString& dir, int count, int titles = 0)
{
    QDir().mkpath(dir);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("doc%1.txt").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QStringLiteral("第%1号文件 季度报告\n").arg(titles > 0 ? i % titles : i).toUtf8());
        file.write(QByteArray(2048, 'x'));
        files << path;
    }
    return files;
}

#ifndef Q_OS_WIN

double run_worker(const QStringList& files, const QString& out)
{
    QElapsedTimer timer;
    timer.start();
    RenameThread worker(files, out);
    worker.start();
    worker.wait();
    return timer.nsecsElapsed() / 1e6;
}

// The first line's bytes, as a reader would take them for a name.
QByteArray first_line(int fd)
{
    char buffer[4096];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
        return {};
    const char* end = static_cast<const char*>(std::memchr(buffer, '\n', size_t(got)));
    return QByteArray(buffer, int(end ? end - buffer : got));
}

struct Pending
{
    int fd; // an unnamed temporary in the output directory
    QByteArray target;
};

void land(std::vector<Pending>& group)
{
    if (group.empty())
        return;
    ::syncfs(group.front().fd);
    for (const Pending& copy : group) {
        const QByteArray open_file = "/proc/self/fd/" + QByteArray::number(copy.fd);
        ::linkat(AT_FDCWD, open_file.constData(), AT_FDCWD, copy.target.constData(), AT_SYMLINK_FOLLOW);
        ::close(copy.fd);
    }
    group.clear();
}

double floor_copy(const QStringList& files, const QString& out)
{
    const QByteArray dir = QFile::encodeName(out) + '/';
    QElapsedTimer timer;
    timer.start();
    std::vector<Pending> group;
    std::set<QByteArray> pending; // names of the group, not linked yet
    std::map<QByteArray, int> next_number; // per title: every lower number is taken
    std::vector<char> buffer(256 * 1024);
    for (const QString& path : files) {
        const QByteArray source = QFile::encodeName(path);
        struct stat entry
        {
        };
        if (::lstat(source.constData(), &entry) != 0 || !S_ISREG(entry.st_mode))
            continue;
        const int in = ::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info
        {
        };
        ::fstat(in, &info);
        const QByteArray line = first_line(in);
        QByteArray target = dir + line + ".txt";
        struct stat taken
        {
        };
        const auto is_taken = [&] { return pending.count(target) > 0 || ::lstat(target.constData(), &taken) == 0; };
        if (is_taken()) {
            int& number = next_number[line];
            for (number = std::max(number, 1);; ++number) {
                target = dir + line + '_' + QByteArray::number(number) + ".txt";
                if (!is_taken())
                    break;
            }
        }
        pending.insert(target);
        Pending copy {::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600), target};
        for (off_t offset = 0; offset < info.st_size;) {
            const ssize_t got = ::pread(in, buffer.data(), buffer.size(), offset);
            if (got <= 0)
                break;
            if (::write(copy.fd, buffer.data(), size_t(got)) != got)
                break;
            offset += got;
        }
        ::fchmod(copy.fd, info.st_mode & 0777);
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(copy.fd, times);
        ::close(in);
        group.push_back(copy);
        if (group.size() == 64) {
            land(group);
            pending.clear();
        }
    }
    land(group);
    return timer.nsecsElapsed() / 1e6;
}

double floor_in_place(const QStringList& files, const QString& dir_path)
{
    const QByteArray dir = QFile::encodeName(dir_path) + '/';
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : files) {
        const QByteArray source = QFile::encodeName(path);
        struct stat entry
        {
        };
        if (::lstat(source.constData(), &entry) != 0 || !S_ISREG(entry.st_mode))
            continue;
        const int in = ::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info
        {
        };
        ::fstat(in, &info);
        const QByteArray target = dir + first_line(in) + ".txt";
        ::close(in);
        struct stat taken
        {
        };
        if (::lstat(target.constData(), &taken) == 0)
            continue;
        ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    }
    return timer.nsecsElapsed() / 1e6;
}

#endif

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    QTemporaryDir root;
    const QStringList files = make_corpus(root.filePath(QStringLiteral("src")), count);
    const QStringList same_titles = make_corpus(root.filePath(QStringLiteral("same")), count, 1);
    const QStringList repeated = make_corpus(root.filePath(QStringLiteral("repeat")), count, std::max(1, count / 10));
    if (files.size() != count || same_titles.size() != count || repeated.size() != count) {
        std::fprintf(stderr, "cannot write the corpus\n");
        return 1;
    }
#ifdef Q_OS_WIN
    std::fprintf(stderr, "the floors are written with POSIX calls\n");
    return 1;
#else
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<double> worker_copy, plain_copy, worker_rename, plain_rename, worker_same, worker_repeat, plain_repeat;
    for (int round = 0; round < rounds; ++round) {
        const QString tag = QString::number(round);
        for (const char* kind : {"w", "f"})
            QDir().mkpath(root.filePath(QLatin1String(kind) + tag));
        // Each starts with nothing left for the disk to write, and they take turns going first.
        const auto in_turn
            = [round](const std::function<void()>& worker_side, const std::function<void()>& floor_side) {
                  for (const auto* side : round % 2 == 0 ? std::array {&worker_side, &floor_side}
                                                         : std::array {&floor_side, &worker_side}) {
                      ::sync();
                      (*side)();
                  }
              };
        in_turn([&] { worker_copy.push_back(run_worker(files, root.filePath(QStringLiteral("w") + tag))); },
                [&] { plain_copy.push_back(floor_copy(files, root.filePath(QStringLiteral("f") + tag))); });

        for (const char* kind : {"rw", "rf"})
            QDir().mkpath(root.filePath(QLatin1String(kind) + tag));
        in_turn([&] { worker_repeat.push_back(run_worker(repeated, root.filePath(QStringLiteral("rw") + tag))); },
                [&] { plain_repeat.push_back(floor_copy(repeated, root.filePath(QStringLiteral("rf") + tag))); });

        QDir().mkpath(root.filePath(QStringLiteral("s") + tag));
        ::sync();
        worker_same.push_back(run_worker(same_titles, root.filePath(QStringLiteral("s") + tag)));

        // Fresh documents for each in-place round, written (and flushed) before the clock starts.
        const QStringList worker_files = make_corpus(root.filePath(QStringLiteral("iw") + tag), count);
        const QStringList plain_files = make_corpus(root.filePath(QStringLiteral("if") + tag), count);
        in_turn(
            [&] { worker_rename.push_back(run_worker(worker_files, root.filePath(QStringLiteral("iw") + tag))); },
            [&] { plain_rename.push_back(floor_in_place(plain_files, root.filePath(QStringLiteral("if") + tag))); });
    }

    const double copy_ms = median(worker_copy);
    const double copy_floor_ms = median(plain_copy);
    const double rename_ms = median(worker_rename);
    const double rename_floor_ms = median(plain_rename);
    const double same_ms = median(worker_same);
    const double repeat_ms = median(worker_repeat);
    const double repeat_floor_ms = median(plain_repeat);
    std::printf("documents: %d (2 KiB each), median of %d rounds\n", count, rounds);
    std::printf(
        "copy:     worker %8.1f ms  floor %8.1f ms  ratio %.2f\n", copy_ms, copy_floor_ms, copy_ms / copy_floor_ms);
    std::printf("in place: worker %8.1f ms  floor %8.1f ms  ratio %.2f\n",
                rename_ms,
                rename_floor_ms,
                rename_ms / rename_floor_ms);
    std::printf("one title: worker %7.1f ms  distinct %6.1f ms  ratio %.2f\n", same_ms, copy_ms, same_ms / copy_ms);
    std::printf("repeats:  worker %8.1f ms  floor %8.1f ms  ratio %.2f\n",
                repeat_ms,
                repeat_floor_ms,
                repeat_ms / repeat_floor_ms);
    // One line per scenario for bench/run-all: scenario|product|floor|ratio|goal.
    std::printf("ROW|%d small .txt copied, durable|%.0f ms|%.0f ms: C loop, one syncfs per 64|%.2f|≤ 1.3\n",
                count,
                copy_ms,
                copy_floor_ms,
                copy_ms / copy_floor_ms);
    std::printf("ROW|%d .txt renamed in place|%.0f ms|%.0f ms: C loop|%.2f|≤ 1.3\n",
                count,
                rename_ms,
                rename_floor_ms,
                rename_ms / rename_floor_ms);
    std::printf("ROW|%d small .txt, each title 10 times, copied, durable|%.0f ms|%.0f ms: C loop, a counter per "
                "title|%.2f|≤ 1.3\n",
                count,
                repeat_ms,
                repeat_floor_ms,
                repeat_ms / repeat_floor_ms);
    std::printf("ROW|%d .txt with one title copied|%.0f ms|%.0f ms: distinct titles|%.2f|≤ 1.5\n",
                count,
                same_ms,
                copy_ms,
                same_ms / copy_ms);
    return 0;
#endif
}
