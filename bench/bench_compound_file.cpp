// Times the two compound-file backends on files libgsf writes here, each holding a WordDocument
// stream of the given size beside two small streams:
//   first    open the file, find WordDocument, read its first 64 KiB (what a .doc's first line needs)
//   whole    the same, then read the whole stream in 64 KiB pieces
// Figures are per file; ratios are our reader's time over libgsf's (the baseline), measured in the
// same run. The best of several rounds counts, so a busy machine disturbs the figures less.
// Usage: bench_compound_file [ROUNDS]   (default 15)

#include "reader/word/compound_file.h"
#include "reader/word/compound_storage_gsf.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr qint64 PIECE = 64 * 1024;

bool write_file(const QString& path, qint64 size)
{
    GError* error = nullptr;
    GsfOutput* output = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
    if (!output)
        return false;
    GsfOutfile* outfile = gsf_outfile_msole_new(output);
    QByteArray piece(static_cast<int>(PIECE), Qt::Uninitialized);
    quint32 state = 20270401;
    for (char& byte : piece) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    const auto write_stream = [&](const char* name, qint64 bytes) {
        GsfOutput* child = gsf_outfile_new_child(outfile, name, FALSE);
        for (qint64 done = 0; done < bytes; done += PIECE) {
            const auto n = static_cast<size_t>(std::min(PIECE, bytes - done));
            gsf_output_write(child, n, reinterpret_cast<const guint8*>(piece.constData()));
        }
        gsf_output_close(child);
        g_object_unref(child);
    };
    write_stream("1Table", 3000);
    write_stream("WordDocument", size);
    write_stream("\005SummaryInformation", 400);
    gsf_output_close(GSF_OUTPUT(outfile));
    g_object_unref(outfile);
    g_object_unref(output);
    return true;
}

// Nanoseconds for one pass; -1 when the backend failed.
qint64 pass(word::CompoundOpener open, const QString& path, bool whole)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    const std::unique_ptr<word::CompoundStorage> storage = open(path, error);
    if (!storage)
        return -1;
    const std::unique_ptr<word::CompoundStream> stream = storage->open_stream(QStringLiteral("WordDocument"), error);
    if (!stream)
        return -1;
    QByteArray buffer(static_cast<int>(PIECE), Qt::Uninitialized);
    const qint64 end = whole ? stream->size() : std::min(PIECE, stream->size());
    for (qint64 at = 0; at < end; at += PIECE) {
        if (!stream->read(at, std::min(PIECE, end - at), buffer.data(), error))
            return -1;
    }
    return timer.nsecsElapsed();
}

qint64 best(word::CompoundOpener open, const QString& path, bool whole, int rounds)
{
    qint64 result = std::numeric_limits<qint64>::max();
    for (int i = 0; i < rounds; ++i) {
        const qint64 ns = pass(open, path, whole);
        if (ns < 0)
            return -1;
        result = std::min(result, ns);
    }
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    gsf_init();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("%-10s %-6s %12s %12s %7s\n", "stream", "read", "libgsf us", "ours us", "ratio");
    for (const qint64 size : {qint64(64) * 1024, qint64(4) * 1024 * 1024, qint64(64) * 1024 * 1024}) {
        const QString path = dir.filePath(QStringLiteral("bench.doc"));
        if (!write_file(path, size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        for (const bool whole : {false, true}) {
            const qint64 gsf = best(word::open_gsf_storage, path, whole, rounds);
            const qint64 ours = best(word::CompoundFile::open_file, path, whole, rounds);
            if (gsf < 0 || ours < 0) {
                std::fprintf(stderr, "a backend failed on %lld bytes\n", static_cast<long long>(size));
                return 1;
            }
            std::printf("%7lld KiB %-6s %12.1f %12.1f %7.2f\n",
                        static_cast<long long>(size / 1024),
                        whole ? "whole" : "first",
                        gsf / 1000.0,
                        ours / 1000.0,
                        static_cast<double>(ours) / static_cast<double>(gsf));
        }
    }
    return 0;
}
