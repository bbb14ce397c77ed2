// Times page 1 of a PDF, per document, on documents written here with QPdfWriter (N one-page and
// N/10 fifty-page documents, a title over two columns of mixed Chinese and Latin text), against a
// bare loop over poppler-cpp that does only what the module must: open, page 1 in reading order.
//   reader   the PDF reader in this process: module, Poppler, first valid line
//   parser   the same through the parser process a run uses, one document at a time
// Rounds alternate between the floor and each scenario; the median counts.
// Usage: bench_pdf_first_line [N] [ROUNDS]   (defaults 500 and 3)

#include "bench/pdf_corpus.h"
#include "bench/poppler_floor.h"
#include "bench/timing.h"
#include "parser/parser_process.h"
#include "reader/file_reader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

double per_document_ms(const QStringList& files, const std::function<bool(const QString&)>& read)
{
    QElapsedTimer timer;
    timer.start();
    int read_ok = 0;
    for (const QString& path : files)
        read_ok += read(path) ? 1 : 0;
    if (read_ok != files.size())
        std::fprintf(stderr, "only %d of %d documents gave a line\n", read_ok, int(files.size()));
    return timer.nsecsElapsed() / 1e6 / files.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    poppler::set_debug_error_function(poppler_floor::ignore_message, nullptr);

    QTemporaryDir root;
    struct Set
    {
        const char* name;
        QStringList files;
    };
    const std::vector<Set> sets {
        {"1 page", pdf_corpus::write_set(root.filePath(QStringLiteral("one")), count, 1)},
        {"50 pages", pdf_corpus::write_set(root.filePath(QStringLiteral("fifty")), count / 10, 50)}};

    // The floor keeps Poppler's global state alive the way the module does, so it is not paid per document.
    const auto keeper = std::unique_ptr<poppler::document>(
        poppler::document::load_from_file(QFile::encodeName(sets.front().files.front()).toStdString()));
    ParserProcess parser;
    const auto reader = [](const QString& path) { return FileReader::read_first_line(path).has_value(); };
    const auto parsed = [&parser](const QString& path) { return parser.read_first_line(path).line.has_value(); };
    parsed(sets.front().files.front()); // the process starts once per run, not per document

    std::printf("documents: %d of 1 page, %d of 50 pages; median of %d rounds\n", count, count / 10, rounds);
    for (const Set& set : sets) {
        std::vector<double> floor_ms, reader_ms, parser_ms;
        for (int round = 0; round < rounds; ++round) {
            floor_ms.push_back(per_document_ms(set.files, poppler_floor::page_text));
            reader_ms.push_back(per_document_ms(set.files, reader));
            floor_ms.push_back(per_document_ms(set.files, poppler_floor::page_text));
            parser_ms.push_back(per_document_ms(set.files, parsed));
        }
        const double floor = median(floor_ms);
        std::printf(
            "pdf %-8s reader %6.2f ms  parser %6.2f ms  floor poppler-cpp %6.2f ms  ratio reader %.2f  parser %.2f\n",
            set.name,
            median(reader_ms),
            median(parser_ms),
            floor,
            median(reader_ms) / floor,
            median(parser_ms) / floor);
        // One line per scenario for bench/run-all: scenario|product|floor|ratio|goal.
        std::printf(
            "ROW|PDF page 1, %s: reader / parser process|%.2f / %.2f ms|%.2f ms: poppler-cpp loop|%.2f / %.2f|≤ 1.1\n",
            set.name,
            median(reader_ms),
            median(parser_ms),
            floor,
            median(reader_ms) / floor,
            median(parser_ms) / floor);
    }
    return 0;
}
