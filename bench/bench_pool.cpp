// Reading a batch in several parser processes at once (ParserPool), as the dry run does it
// (BatchPreview: every name decided in list order), against a bare library loop split over as
// many processes of this program, each taking a contiguous share of the list:
//   pdf   N one-page PDFs (pdf_corpus), at 1, 4 and 8 processes; the floor is open + page 1
//         in reading order with poppler-cpp
//   ocr   N scanned pages (scan_pages) read with OCR, at 1 and 4 processes; the floor is
//         OcrSession::recognise_first_line, its models loaded once per process, single-threaded
//         as in the parser process
// Rounds alternate between the product and its floor; the median counts. The speed-ups (1
// process against 4 and 8) are taken in the same run.
// Usage: bench_pool pdf [N] [ROUNDS]   (defaults 1320 and 3; 20000 and 100000 for the big runs)
//        bench_pool ocr [N] [ROUNDS]   (defaults 40 and 3)

#include "bench/pdf_corpus.h"
#include "bench/poppler_floor.h"
#include "bench/scan_pages.h"
#include "bench/timing.h"
#include "reader/ocr/ocr_session.h"
#include "worker/batch_preview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A floor process: reads the paths listed in `list`, one a line; exits 1 when one gave nothing.
int floor_child(const QString& kind, const QString& list)
{
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QStringList paths = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int missed = 0;
    if (kind == QLatin1String("pdf")) {
        poppler::set_debug_error_function(poppler_floor::ignore_message, nullptr);
        // Poppler's global state kept alive, as the module keeps it: not paid per document.
        const std::unique_ptr<poppler::document> keeper(
            paths.isEmpty() ? nullptr
                            : poppler::document::load_from_file(QFile::encodeName(paths.first()).toStdString()));
        for (const QString& path : paths)
            missed += poppler_floor::page_text(path) ? 0 : 1;
    } else {
        ocr::OcrSession session;
        for (const QString& path : paths) {
            const auto result = session.recognise_first_line(path);
            const auto* line = std::get_if<std::optional<QString>>(&result);
            missed += line && *line ? 0 : 1;
        }
    }
    return missed == 0 ? 0 : 1;
}

// The floor split over `processes` processes of this program, contiguous shares of the list.
double floor_ms(const QString& kind, const QStringList& files, int processes, const QString& scratch)
{
    std::vector<QString> lists;
    const int share = (int(files.size()) + processes - 1) / processes;
    for (int i = 0; i < processes; ++i) {
        const QString list = QDir(scratch).filePath(QStringLiteral("share%1.txt").arg(i));
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(files.mid(i * share, share).join(QLatin1Char('\n')).toUtf8());
        lists.push_back(list);
    }
    return time_ms([&] {
        std::vector<std::unique_ptr<QProcess>> children;
        for (const QString& list : lists) {
            auto child = std::make_unique<QProcess>();
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
            child->setProcessEnvironment(environment);
            child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor"), kind, list});
            children.push_back(std::move(child));
        }
        for (const auto& child : children) {
            child->waitForFinished(-1);
            if (child->exitCode() != 0)
                std::fprintf(stderr, "warning: a floor process missed documents\n");
        }
    });
}

// The dry run's reading and naming of `files`, as corvanel-batch --dry-run --jobs does it.
double product_ms(const QStringList& files, const QString& out, int processes, bool ocr)
{
    int named = 0;
    const double ms = time_ms([&] {
        BatchPreview preview(files, out, TransferMode::Copy, ocr);
        preview.read_with(processes);
        while (!preview.at_end())
            named += preview.next().step.record.success ? 1 : 0;
    });
    if (named != files.size())
        std::fprintf(stderr, "warning: %d of %d documents named\n", named, int(files.size()));
    return ms;
}

QStringList scan_set(const QString& dir, int count)
{
    QDir().mkpath(dir);
    const QStringList titles {QStringLiteral("房屋租赁合同"),
                              QStringLiteral("年度工作总结"),
                              QStringLiteral("采购订单"),
                              QStringLiteral("会议纪要"),
                              QStringLiteral("劳动合同书"),
                              QStringLiteral("技术服务协议"),
                              QStringLiteral("员工手册"),
                              QStringLiteral("保密协议")};
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QList<scan_pages::Line> lines {
            {titles.at(i % titles.size()), 22, true, true, 0},
            {QStringLiteral("甲乙双方经友好协商，就下列事项达成一致，共同遵守。"), 11, false, false, 10},
            {QStringLiteral("第一条 本合同自双方签字盖章之日起生效，有效期一年。"), 11, false, false, 10},
        };
        scan_pages::Degradation degradation {0.3, 1, 2, 245, 30, quint32(i + 1)};
        const QString path = QDir(dir).filePath(QStringLiteral("scan%1.pdf").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(scan_pages::image_only_pdf(scan_pages::render_page(lines, 200, degradation), 200, 1));
        files << path;
    }
    return files;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--floor") {
        QCoreApplication app(argc, argv);
        return floor_child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pdf");
    const bool ocr = kind == QLatin1String("ocr");
    if (!ocr && kind != QLatin1String("pdf")) {
        std::fprintf(stderr, "usage: bench_pool pdf|ocr [N] [ROUNDS]\n");
        return 2;
    }
    const int count = argc > 2 ? std::max(8, std::atoi(argv[2])) : (ocr ? 40 : 1320);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    if (ocr) {
        if (const auto reason = ocr::OcrSession::unavailable_reason()) {
            std::fprintf(stderr, "OCR unavailable: %s\n", qUtf8Printable(*reason));
            return 1;
        }
    }

    QTemporaryDir root;
    const QStringList files = ocr ? scan_set(root.filePath(QStringLiteral("scans")), count)
                                  : pdf_corpus::write_set(root.filePath(QStringLiteral("pdf")), count, 1);
    const QString out = root.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const std::vector<int> sizes = ocr ? std::vector<int> {1, 4} : std::vector<int> {1, 4, 8};
    std::vector<std::vector<double>> product(sizes.size()), floor(sizes.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            // They take turns going first.
            if (round % 2 == 0) {
                product[i].push_back(product_ms(files, out, sizes[i], ocr));
                floor[i].push_back(floor_ms(kind, files, sizes[i], root.path()));
            } else {
                floor[i].push_back(floor_ms(kind, files, sizes[i], root.path()));
                product[i].push_back(product_ms(files, out, sizes[i], ocr));
            }
        }
    }

    const char* what = ocr ? "scanned pages with OCR" : "one-page PDFs";
    const char* floor_name = ocr ? "OcrSession loop" : "poppler-cpp loop";
    std::printf("%s: %d, dry run, median of %d rounds, %d cores\n", what, count, rounds, QThread::idealThreadCount());
    const double alone = median(product[0]);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const double ms = median(product[i]);
        const double bare = median(floor[i]);
        std::printf("%d processes: dry run %9.1f ms  floor %9.1f ms  ratio %.2f  speed-up over 1 process %.2f\n",
                    sizes[i],
                    ms,
                    bare,
                    ms / bare,
                    alone / ms);
        const char* goal = sizes[i] == 8 ? "≤ 1.25, speed-up ≥ 4"
            : sizes[i] == 4              ? (ocr ? "speed-up ≥ 2.5" : "speed-up ≥ 2.3")
                                         : "-";
        // One line per scenario for bench/run-all: scenario|product|floor|ratio|goal.
        std::printf("ROW|%d %s --dry-run, %d processes|%.0f ms (speed-up %.2f)|%.0f ms: %s on %d|%.2f|%s\n",
                    count,
                    what,
                    sizes[i],
                    ms,
                    alone / ms,
                    bare,
                    floor_name,
                    sizes[i],
                    ms / bare,
                    goal);
    }
    return 0;
}
