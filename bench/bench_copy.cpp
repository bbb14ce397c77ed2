// Times StagedCopy::write, the step that puts a document's bytes beside its target and takes their
// SHA-256, against the loop it ran before, in one run (the sides take turns, the median counts):
//   sparse:  a 1 GiB file with three 64 KiB pieces of data, the rest holes
//   large:   a file of 200 MiB of data
//   small:   documents of 10 KiB, 100 KiB, 1 MiB and 5 MiB, written only; and 10 KiB ones made
//            durable as a batch makes them, one syncfs per 64 copies
//   vs  the read+hash+write loop: pread a buffer, hash it, write it to an unnamed temporary, check
//       the source is unchanged, set mode and times
// The sparse and large files are made durable (fsync) on both sides: there the disk's share is what
// changed. For all but the sparse file a third side forces copy_file_range (each piece then read back
// from the source for the hash), the way taken on file systems that copy on their own side: here it
// shows why a local disk gets the loop. Each side starts with the sources in the page cache, as the
// reader leaves them, and nothing left for the disk to write. Copies are dropped, never named.
// Usage: bench_copy [ROUNDS] [LARGE_MIB] [DIR]   (defaults 5, 200 and a temporary directory; a DIR
//        on btrfs or XFS shows the clones)

#include "base/regular_file.h"
#include "bench/timing.h"
#include "worker/sha256.h"
#include "worker/staged_copy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN

constexpr qint64 CHUNK = 256 * 1024;
constexpr size_t GROUP = 64; // copies per flush, as the batch has it

using Sources = std::vector<regular_file::Handle>;
using Path = file_ops::StagedCopy::DataPath;

timespec to_timespec(qint64 ns)
{
    timespec time {};
    time.tv_sec = time_t(ns / 1000000000);
    time.tv_nsec = long(ns % 1000000000);
    return time;
}

// The loop StagedCopy::write ran before it knew of holes, clones and the kernel's copies, to an
// open temporary; false on any failure.
bool read_hash_write(const regular_file::Handle& source, int fd, QByteArray& digest)
{
    const qint64 size = source.identity().size;
    QByteArray buffer(int(std::min<qint64>(CHUNK, std::max<qint64>(size, 1))), Qt::Uninitialized);
    Sha256 hash;
    for (qint64 offset = 0; offset < size;) {
        int code = 0;
        const qint64 got = source.read_at(offset, buffer.data(), std::min<qint64>(buffer.size(), size - offset), code);
        if (got <= 0)
            return false;
        for (qint64 done = 0; done < got;) {
            const ssize_t written = ::write(fd, buffer.constData() + done, size_t(got - done));
            if (written < 0)
                return false;
            done += written;
        }
        hash.add(buffer.constData(), got);
        offset += got;
    }
    if (source.changed_since_open())
        return false;
    const timespec times[2] = {to_timespec(source.accessed_ns()), to_timespec(source.modified_ns())};
    struct stat written
    {
    };
    if (::fchmod(fd, mode_t(source.mode_bits() & 0777)) != 0 || ::futimens(fd, times) != 0
        || ::fstat(fd, &written) != 0)
        return false;
    digest = hash.result();
    return true;
}

// The baseline side: unnamed temporaries, flushed as StagedCopy's are (fsync for one, else one
// syncfs per group). Returns the last copy's SHA-256, empty on failure.
QByteArray loop_side(const Sources& sources, const QString& out, bool durable)
{
    const QByteArray dir = QFile::encodeName(out);
    QByteArray digest;
    std::vector<int> group;
    const auto flush = [&] {
        bool flushed = true;
        if (durable && !group.empty())
            flushed = (group.size() == 1 ? ::fsync(group.front()) : ::syncfs(group.front())) == 0;
        for (int fd : group)
            ::close(fd);
        group.clear();
        return flushed;
    };
    for (const regular_file::Handle& source : sources) {
        const int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return {};
        group.push_back(fd);
        if (!read_hash_write(source, fd, digest))
            digest.clear();
        if ((group.size() == GROUP && !flush()) || digest.isEmpty())
            break;
    }
    return flush() ? digest : QByteArray();
}

QByteArray staged_side(const Sources& sources, const QString& out, bool durable, Path path)
{
    const QString target = QDir(out).filePath(QStringLiteral("copy"));
    QByteArray digest;
    std::vector<file_ops::StagedCopy> group;
    const auto flush = [&] {
        std::vector<file_ops::StagedCopy*> copies;
        for (file_ops::StagedCopy& copy : group)
            copies.push_back(&copy);
        const bool flushed = !durable || !file_ops::make_durable(copies);
        group.clear();
        return flushed;
    };
    for (const regular_file::Handle& source : sources) {
        auto staged = file_ops::StagedCopy::write(source, target, path);
        if (auto* error = std::get_if<file_ops::FileOpError>(&staged)) {
            std::fprintf(stderr, "%s\n", qPrintable(error->message));
            return {};
        }
        group.push_back(std::move(std::get<file_ops::StagedCopy>(staged)));
        digest = group.back().fingerprint().sha256;
        if (group.size() == GROUP && !flush())
            return {};
    }
    return flush() ? digest : QByteArray();
}

// What a copy holds on disk, in KiB, landed by StagedCopy or written by the loop; outside the clock.
std::pair<qint64, qint64> kib_on_disk(const QString& path, const QString& out)
{
    auto opened = regular_file::Handle::open(path);
    if (!std::holds_alternative<regular_file::Handle>(opened))
        return {-1, -1};
    const regular_file::Handle& source = std::get<regular_file::Handle>(opened);
    const QString target = QDir(out).filePath(QStringLiteral("landed"));
    auto staged = file_ops::StagedCopy::write(source, target);
    if (!std::holds_alternative<file_ops::StagedCopy>(staged))
        return {-1, -1};
    file_ops::StagedCopy& copy = std::get<file_ops::StagedCopy>(staged);
    std::vector<file_ops::StagedCopy*> group {&copy};
    struct stat landed
    {
    };
    const bool known
        = !file_ops::make_durable(group) && !copy.land() && ::stat(QFile::encodeName(target).constData(), &landed) == 0;
    QFile::remove(target);

    struct stat written
    {
    };
    QByteArray digest;
    const int fd = ::open(QFile::encodeName(out).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const bool loop_known = fd >= 0 && read_hash_write(source, fd, digest) && ::fstat(fd, &written) == 0;
    if (fd >= 0)
        ::close(fd);
    return {known ? qint64(landed.st_blocks) / 2 : -1, loop_known ? qint64(written.st_blocks) / 2 : -1};
}

bool write_file(const QString& path, qint64 size, const std::vector<std::pair<qint64, QByteArray>>& pieces)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return false;
    for (const auto& [offset, bytes] : pieces) {
        if (!file.seek(offset) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

QByteArray random_bytes(qint64 size, unsigned seed)
{
    std::mt19937_64 random(seed);
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i + 8 <= size; i += 8) {
        const quint64 value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

void warm(const QStringList& files)
{
    QByteArray buffer(int(CHUNK), Qt::Uninitialized);
    for (const QString& path : files) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            while (file.read(buffer.data(), buffer.size()) > 0) { }
        }
    }
}

using Side = std::function<QByteArray(const Sources&, const QString& out)>;

struct Measured
{
    std::vector<double> ms;
    QByteArray digest;
};

// Every side copies every file once per round; the sides take turns going first.
std::vector<Measured> measure(const QStringList& files, const QString& out, int rounds, const std::vector<Side>& sides)
{
    Sources sources;
    for (const QString& path : files) {
        auto opened = regular_file::Handle::open(path);
        if (!std::holds_alternative<regular_file::Handle>(opened))
            return {};
        sources.push_back(std::move(std::get<regular_file::Handle>(opened)));
    }
    std::vector<Measured> results(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t turn = 0; turn < sides.size(); ++turn) {
            const size_t side = (turn + size_t(round)) % sides.size();
            warm(files);
            ::sync();
            QElapsedTimer timer;
            timer.start();
            results[side].digest = sides[side](sources, out);
            results[side].ms.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    return results;
}

struct Scenario
{
    QString name;
    QStringList files;
    bool durable;
    bool with_kernel_side;
};

#endif

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
#ifdef Q_OS_WIN
    std::fprintf(stderr, "the baseline is written with POSIX calls\n");
    return 1;
#else
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const qint64 large_mib = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    std::unique_ptr<QTemporaryDir> temporary;
    QString root;
    if (argc > 3) {
        root = QDir(QString::fromLocal8Bit(argv[3])).filePath(QStringLiteral("bench_copy"));
        QDir(root).removeRecursively();
    } else {
        temporary = std::make_unique<QTemporaryDir>();
        root = temporary->path();
    }
    const QString out = QDir(root).filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    std::vector<Scenario> scenarios;
    constexpr qint64 GIB = 1024LL * 1024 * 1024;
    const QByteArray piece = random_bytes(64 * 1024, 1);
    const QString sparse = QDir(root).filePath(QStringLiteral("sparse"));
    const QString large = QDir(root).filePath(QStringLiteral("large"));
    if (!write_file(sparse, GIB, {{0, piece}, {GIB / 2, piece}, {GIB - piece.size(), piece}})
        || !write_file(large, large_mib << 20, {{0, random_bytes(large_mib << 20, 2)}})) {
        std::fprintf(stderr, "cannot write the corpus\n");
        return 1;
    }
    scenarios.push_back({QStringLiteral("1 GiB sparse file (192 KiB of data), durable"), {sparse}, true, false});
    scenarios.push_back({QStringLiteral("%1 MiB file, durable").arg(large_mib), {large}, true, true});
    for (const auto& [size, count, words, durable] : {std::tuple {10 * 1024, 2000, "10 KiB", false},
                                                      std::tuple {100 * 1024, 500, "100 KiB", false},
                                                      std::tuple {1024 * 1024, 100, "1 MiB", false},
                                                      std::tuple {5 * 1024 * 1024, 30, "5 MiB", false},
                                                      std::tuple {10 * 1024, 2000, "10 KiB", true}}) {
        Scenario scenario {QStringLiteral("%1 documents of %2%3")
                               .arg(count)
                               .arg(QLatin1String(words), durable ? QStringLiteral(", durable") : QString()),
                           {},
                           durable,
                           true};
        const QByteArray bytes = random_bytes(size, unsigned(size));
        for (int i = 0; i < count; ++i) {
            const QString path = QDir(root).filePath(QStringLiteral("doc_%1_%2").arg(size).arg(i));
            if (!QFile::exists(path) && !write_file(path, size, {{0, bytes}})) {
                std::fprintf(stderr, "cannot write the corpus\n");
                return 1;
            }
            scenario.files << path;
        }
        scenarios.push_back(scenario);
    }
    ::sync();

    std::printf("median of %d rounds, in %s\n", rounds, qPrintable(QDir::toNativeSeparators(root)));
    bool same = true;
    for (const Scenario& scenario : scenarios) {
        const bool durable = scenario.durable;
        const auto staged = [durable](Path path) -> Side {
            return [durable, path](const Sources& sources, const QString& dir) {
                return staged_side(sources, dir, durable, path);
            };
        };
        std::vector<Side> sides {staged(Path::Automatic), [durable](const Sources& sources, const QString& dir) {
                                     return loop_side(sources, dir, durable);
                                 }};
        if (scenario.with_kernel_side)
            sides.push_back(staged(Path::Kernel));
        const std::vector<Measured> results = measure(scenario.files, out, rounds, sides);
        if (results.empty()) {
            std::fprintf(stderr, "cannot open the corpus\n");
            return 1;
        }
        for (const Measured& result : results)
            same = same && !result.digest.isEmpty() && result.digest == results[1].digest;
        const double product = median(results[0].ms);
        const double floor = median(results[1].ms);
        const auto [product_kib, floor_kib] = kib_on_disk(scenario.files.front(), out);
        std::printf("%-44s StagedCopy %8.1f ms  loop %8.1f ms  ratio %.2f",
                    qPrintable(scenario.name),
                    product,
                    floor,
                    product / floor);
        if (scenario.with_kernel_side) {
            const double kernel = median(results[2].ms);
            std::printf("  | by copy_file_range %8.1f ms  ratio %.2f", kernel, kernel / floor);
        }
        std::printf(
            "  | on disk %lld / %lld KiB\n", static_cast<long long>(product_kib), static_cast<long long>(floor_kib));
        // One line per scenario for bench/run-all: scenario|product|floor|ratio|goal. A small
        // document pays for the two questions to its file system (can it clone, where is the first
        // hole), about 0.4 µs.
        std::printf("ROW|copy, %s|%.1f ms|%.1f ms: read+hash+write loop|%.2f|%s\n",
                    qPrintable(scenario.name),
                    product,
                    floor,
                    product / floor,
                    scenario.files.size() > 1 ? "≤ 1.05" : "≤ 1.0");
    }
    if (!same) {
        std::fprintf(stderr, "the sides' SHA-256 differ\n");
        return 1;
    }
    return 0;
#endif
}
