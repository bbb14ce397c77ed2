// Times reading page 1 of a PDF, per document, on a set of one-page and a set of 50-page
// documents written here (a title over two columns of mixed Chinese and Latin text per page):
//   physical   poppler-cpp's physical layout, the order the reader used to get     (baseline)
//   reading    poppler-cpp's reading order, the order the reader gets now
//   cold       reading order with Poppler's global state set up and torn down per document,
//              as it is when no other document keeps it alive
//   reader     the whole PDF reader: module lookup, Poppler, first valid line
//   mupdf      page 1's text from the fallback module (MuPDF)
// All ratios are against the baseline on the one-page set, measured in the same run; the best
// of several rounds counts, so a busy machine disturbs the figures less.
// Usage: bench_pdf_text [DOCUMENTS_PER_SET] [ROUNDS]   (defaults 20 and 15)

#include "bench/pdf_corpus.h"
#include "reader/file_reader.h"
#include "reader/pdf/pdf_module_extractor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

void ignore_poppler_message(const std::string&, void*) { }

// Opens the file and takes page 1's text in the given layout, as the module does.
qsizetype poppler_page_text(const QString& path, poppler::page::text_layout_enum layout)
{
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document || document->is_locked() || document->pages() < 1)
        return 0;
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page)
        return 0;
    const poppler::ustring text = page->text(poppler::rectf(), layout);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), static_cast<int>(text.size())).size();
}

qsizetype module_page_text(pdf::PdfTextExtractor& extractor, const QString& path)
{
    auto opened = extractor.open(path);
    auto* document = std::get_if<std::unique_ptr<pdf::PdfDocument>>(&opened);
    if (document == nullptr)
        return 0;
    const auto text = (*document)->page_text(0);
    const auto* page = std::get_if<std::optional<QString>>(&text);
    return page != nullptr && page->has_value() ? (*page)->size() : 0;
}

using Read = std::function<qsizetype(const QString&)>;

// One way of reading, timed on both sets; the best round of each counts.
struct Variant
{
    const char* name;
    Read read;
    double best_ms[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
};

// Milliseconds per document over one pass through the files.
double time_pass(const QStringList& files, const Read& read)
{
    qsizetype characters = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : files)
        characters += read(path);
    const double ms = timer.nsecsElapsed() / 1e6 / files.size();
    if (characters == 0)
        std::fprintf(stderr, "warning: no text was read\n");
    return ms;
}

// Each round times every variant on every set in turn, so a machine that slows down or speeds
// up during the run moves all figures alike.
void run_rounds(std::vector<Variant*> variants, const QStringList* const sets[2], int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (Variant* variant : variants) {
            for (int set = 0; set < 2; ++set)
                variant->best_ms[set] = std::min(variant->best_ms[set], time_pass(*sets[set], variant->read));
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    poppler::set_debug_error_function(ignore_poppler_message, nullptr);

    QTemporaryDir root;
    const QStringList one_page = pdf_corpus::write_set(root.filePath(QStringLiteral("one")), count, 1);
    const QStringList fifty_pages = pdf_corpus::write_set(root.filePath(QStringLiteral("fifty")), count, 50);
    const QStringList* const sets[2] = {&one_page, &fifty_pages};

    Variant physical {"physical",
                      [](const QString& path) { return poppler_page_text(path, poppler::page::physical_layout); }};
    Variant reading {"reading", [](const QString& path) {
                         return poppler_page_text(path, poppler::page::non_raw_non_physical_layout);
                     }};
    Variant cold {"cold", reading.read};
    Variant reader {"reader", [](const QString& path) {
                        return FileReader::_read_pdf_first_line(path).value_or(QString()).size();
                    }};
    pdf::PdfModuleExtractor mupdf_module(QStringLiteral("corvanel_pdf_mupdf"));
    Variant mupdf {"mupdf", [&](const QString& path) { return module_page_text(mupdf_module, path); }};

    // Cold first: once the Poppler module is loaded it keeps the global state for the process.
    run_rounds({&cold}, sets, rounds);
    run_rounds({&physical, &reading, &reader, &mupdf}, sets, rounds);

    const double baseline = physical.best_ms[0];
    std::printf("documents per set: %d, best of %d rounds; baseline: physical layout, 1 page, %.2f ms per document\n",
                count,
                rounds,
                baseline);
    std::printf("%-10s %24s %24s %14s\n", "", "1 page", "50 pages", "50 / 1 page");
    for (const Variant* variant : {&physical, &reading, &cold, &reader, &mupdf}) {
        const double one = variant->best_ms[0];
        const double fifty = variant->best_ms[1];
        std::printf("%-10s %9.2f ms  ratio %5.2f %9.2f ms  ratio %5.2f %14.2f\n",
                    variant->name,
                    one,
                    one / baseline,
                    fifty,
                    fifty / baseline,
                    fifty / one);
    }
    std::printf("reading / physical: 1 page %.2f, 50 pages %.2f\n",
                reading.best_ms[0] / physical.best_ms[0],
                reading.best_ms[1] / physical.best_ms[1]);
    return 0;
}
