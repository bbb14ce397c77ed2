// Text recognition of scanned first pages, in one run:
//   loading:   the first document of a batch, which loads the language models, against the next
//              ones; and the module check the window makes at start
//   per page:  recognising the first line of one page with the models loaded (mean, p90)
//   accuracy:  first lines of generated pages, Latin and Chinese, clean and degraded: exact share
//              and character error rate (edit distance over the true line's length)
//   the check: reading ordinary text PDFs with OCR on against OCR off (the check that decides
//              recognition is needed must cost nothing there)
// Usage: bench_ocr [TITLES_PER_SET]   (default 12, at most the titles listed below)

#include "bench/scan_pages.h"
#include "parser/parser_process.h"
#include "reader/file_reader.h"
#include "reader/ocr/ocr_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Titles are picked by index from zero, and the length of this list is the upper limit for titles
// per set. The Chinese list is indexed with the same limit.
const QStringList LATIN_TITLES = {
    QStringLiteral("Service Agreement"),
    QStringLiteral("Annual Report 2026"),
    QStringLiteral("Purchase Order No. 4471"),
    QStringLiteral("Minutes of the Board Meeting"),
    QStringLiteral("Residential Lease Agreement"),
    QStringLiteral("Quarterly Sales Review"),
    QStringLiteral("Employee Handbook"),
    QStringLiteral("Project Proposal: Harbour Bridge Repair"),
    QStringLiteral("Certificate of Completion"),
    QStringLiteral("Non-Disclosure Agreement"),
    QStringLiteral("Invoice 2027-0315"),
    QStringLiteral("Technical Manual v2.1"),
    QStringLiteral("Notice of Annual General Meeting"),
    QStringLiteral("Loan Application Form"),
    QStringLiteral("Safety Inspection Report"),
    QStringLiteral("Letter of Intent"),
};
// Must hold at least as many titles as the Latin list, since the per-set count is clamped to the
// Latin size only. Both hold sixteen now.
const QStringList CHINESE_TITLES = {
    QStringLiteral("房屋租赁合同"),
    QStringLiteral("年度工作总结"),
    QStringLiteral("采购订单"),
    QStringLiteral("会议纪要"),
    QStringLiteral("劳动合同书"),
    QStringLiteral("关于召开年度股东大会的通知"),
    QStringLiteral("项目可行性研究报告"),
    QStringLiteral("技术服务协议"),
    QStringLiteral("员工手册"),
    QStringLiteral("设备维修保养记录"),
    QStringLiteral("2026年第三季度财务报表"),
    QStringLiteral("产品质量检验报告"),
    QStringLiteral("授权委托书"),
    QStringLiteral("工程竣工验收报告"),
    QStringLiteral("保密协议"),
    QStringLiteral("借款合同"),
};
// Set under every title, so a page has more than one line to choose from. Body text returned with
// or instead of the title counts as errors.
const QStringList LATIN_BODY = {
    QStringLiteral("This agreement is made between the parties named below and takes effect on signing."),
    QStringLiteral("1. Scope. The supplier shall provide the services described in the schedule."),
    QStringLiteral("2. Payment. Invoices are due within thirty days of receipt."),
};
const QStringList CHINESE_BODY = {
    QStringLiteral("甲乙双方经友好协商，就下列事项达成一致，共同遵守。"),
    QStringLiteral("第一条 本合同自双方签字盖章之日起生效，有效期一年。"),
    QStringLiteral("第二条 乙方应按约定的时间和方式支付相关费用。"),
};

// One row of the accuracy table. The name also goes into the scan's file name, so two levels
// sharing a name would write to the same paths.
struct Level
{
    const char* name;
    scan_pages::Degradation degradation;
};

// Levenshtein distance over code points, keeping a single row of the table: after pass i, row[j]
// is the cost of turning the first i characters of a into the first j of b. For a = "ab" and b =
// "b" the row goes from 0 1 to 1 1 to 2 1, so the result is 1. An empty a gives the length of b,
// and the reverse.
int edit_distance(const QVector<uint>& a, const QVector<uint>& b)
{
    std::vector<int> row(static_cast<size_t>(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[static_cast<size_t>(j)] = j;
    for (int i = 1; i <= a.size(); ++i) {
        // Holds the previous pass's value at j - 1, which the row itself has already overwritten
        // by the time it is needed.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            // Saved before the overwrite, because it becomes the diagonal of the next column.
            const int above = row[static_cast<size_t>(j)];
            row[static_cast<size_t>(j)] = std::min(
                {above + 1, row[static_cast<size_t>(j) - 1] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[static_cast<size_t>(b.size())];
}

// A short write counts as failure. The file closes on return, so the caller can hand the path
// straight to a reader.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes one page as an image-only PDF and returns its path, or an empty string if the write
// fails. The name carries level and number but not script or face, so each set overwrites the
// pages of the set before it, and a page has to be read before the next set is written.
QString write_scan(const QString& dir,
                   int number,
                   const QString& title,
                   const QString& family,
                   const QStringList& body,
                   const Level& level)
{
    QList<scan_pages::Line> lines;
    // The title's look follows from its number, so runs are repeatable: the second value cycles
    // through 20, 23 and 26, and the two flags change with periods of two and four. The whole
    // pattern repeats after twelve pages.
    lines.append({title, 20 + number % 3 * 3, number % 2 == 0, number % 4 != 3, 0, family});
    for (const QString& text : body)
        lines.append({text, 11, false, false, 10, family});
    const QString path
        = QDir(dir).filePath(QStringLiteral("scan-%1-%2.pdf").arg(QLatin1String(level.name)).arg(number));
    scan_pages::Degradation degradation = level.degradation;
    // The seed depends on the page number alone, so page 3 gets seed 4 at every level and in every
    // face, and differences between rows don't come from a different seed.
    degradation.seed = static_cast<quint32>(number + 1);
    if (!write_file(path, scan_pages::image_only_pdf(scan_pages::render_page(lines, 200, degradation), 200, 1)))
        return {};
    return path;
}

// Draws real text rather than an image, so the page can be read without recognition. At a
// resolution of 72 one drawing unit is one point. The painter is destroyed before the writer,
// which finishes the file before the caller opens it.
QString write_text_pdf(const QString& dir, int number)
{
    const QString path = QDir(dir).filePath(QStringLiteral("text-%1.pdf").arg(number));
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 14));
    painter.drawText(40, 60, QStringLiteral("第%1号 季度报告").arg(number));
    painter.drawText(40, 90, QStringLiteral("正文第二行"));
    return path;
}

// Takes the values by copy because it sorts them. The index is share times size, rounded down and
// capped at the last element: with 20 values and 0.9 it is 18, the second largest. No values give
// 0.
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

} // namespace

int main(int argc, char* argv[])
{
    // Has to come before the application object, which chooses its platform plugin when
    // constructed. Fonts and painting then work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Text that is not a number becomes 0 and is raised to 1, which also keeps the divisions by
    // this count valid; 40 is cut to 16.
    const int per_set = std::clamp(argc > 1 ? atoi(argv[1]) : 12, 1, static_cast<int>(LATIN_TITLES.size()));
    QElapsedTimer check_timer;
    check_timer.start();
    if (const auto reason = ocr::OcrSession::unavailable_reason()) {
        std::fprintf(stderr, "OCR unavailable: %s\n", qUtf8Printable(*reason));
        return 1;
    }
    // What the window pays at start to know whether it can offer the toggle.
    const double check_ms = check_timer.nsecsElapsed() / 1e6;
    QTemporaryDir dir;
    // Ordered from untouched to most degraded. The parser process comparison further down takes
    // index 1, so reordering these changes what it measures.
    const Level levels[] = {
        {"clean", {}},
        {"mild", {0.3, 1, 2, 245, 30, 1}},
        {"scan", {0.8, 1, 6, 230, 50, 1}},
        {"rough", {1.5, 2, 12, 215, 70, 1}},
    };

    // Shared by every measurement in this process, so the later sections start with the models
    // already loaded.
    ocr::OcrSession session;
    std::vector<double> page_ms;
    double first_ms = 0;
    struct Set
    {
        const char* script;
        const QStringList* titles;
        const QStringList* body;
        QString family;
    };
    // A sans and a serif face per script; a face the machine lacks falls back to another.
    const Set sets[] = {
        {"Latin", &LATIN_TITLES, &LATIN_BODY, QStringLiteral("Liberation Sans")},
        {"Latin", &LATIN_TITLES, &LATIN_BODY, QStringLiteral("Liberation Serif")},
        {"Chinese", &CHINESE_TITLES, &CHINESE_BODY, QStringLiteral("WenQuanYi Micro Hei")},
        {"Chinese", &CHINESE_TITLES, &CHINESE_BODY, QStringLiteral("AR PL UMing CN")},
    };
    std::printf("%-8s %-20s %-6s %6s %7s %7s\n", "script", "face", "level", "pages", "exact", "CER");
    int all_exact = 0;
    int all_pages = 0;
    for (const Level& level : levels) {
        for (const Set& set : sets) {
            // The face the font system really resolved, so the table shows a substitute under its
            // own name.
            const QString face = QFontInfo(QFont(set.family)).family();
            int exact = 0;
            qint64 errors = 0;
            qint64 truth_chars = 0;
            for (int i = 0; i < per_set; ++i) {
                const QString& truth = set.titles->at(i);
                const QString path = write_scan(dir.path(), i, truth, set.family, *set.body, level);
                // Started after the page is written, so rendering and disk writes stay out of the
                // figure.
                QElapsedTimer timer;
                timer.start();
                const auto result = session.recognise_first_line(path);
                const double ms = timer.nsecsElapsed() / 1e6;
                // Zero means no page has been timed yet. The first page goes only here, keeping
                // the model load out of the mean and p90: with 12 titles, 192 pages leave 191 in
                // the list.
                if (first_ms == 0)
                    first_ms = ms;
                else
                    page_ms.push_back(ms);
                // A result of another alternative and an empty optional both become an empty
                // string. Such a page is charged its full length, 17 errors for "Employee
                // Handbook".
                const auto* line = std::get_if<std::optional<QString>>(&result);
                const QString got = line && *line ? **line : QString();
                exact += got == truth ? 1 : 0;
                // Compared as code points, so a character stored as a surrogate pair counts once.
                // Errors and lengths are summed over the set before dividing, so longer titles
                // weigh more, and extra text can push the rate above 100%.
                errors += edit_distance(got.toUcs4(), truth.toUcs4());
                truth_chars += truth.toUcs4().size();
                if (got != truth && qEnvironmentVariableIsSet("BENCH_OCR_VERBOSE"))
                    std::printf("    miss: %s -> %s\n", qUtf8Printable(truth), qUtf8Printable(got));
            }
            all_exact += exact;
            all_pages += per_set;
            std::printf("%-8s %-20s %-6s %6d %6.0f%% %6.1f%%\n",
                        set.script,
                        qUtf8Printable(face),
                        level.name,
                        per_set,
                        100.0 * exact / per_set,
                        100.0 * static_cast<double>(errors) / static_cast<double>(truth_chars));
        }
    }
    std::printf("all: %d of %d first lines exact (%.0f%%)\n", all_exact, all_pages, 100.0 * all_exact / all_pages);
    double sum = 0;
    for (double ms : page_ms)
        sum += ms;
    const double mean = page_ms.empty() ? 0 : sum / static_cast<double>(page_ms.size());
    std::printf("\nper page, models loaded: mean %.0f ms, p90 %.0f ms (%zu pages)\n",
                mean,
                percentile(page_ms, 0.9),
                page_ms.size());
    std::printf("module check (window start, no models): %.1f ms\n", check_ms);
    std::printf("first page of the batch (loads the models): %.0f ms = %.1f x a loaded page\n",
                first_ms,
                mean > 0 ? first_ms / mean : 0);

    // The same pages through the parser process, where a batch reads them: its models load on its
    // first page, then each page costs the request and reply on top of the recognition.
    {
        // Reuses the paths of the earlier pages of this level, which have all been read by now.
        QStringList scans;
        for (int i = 0; i < per_set; ++i)
            scans << write_scan(
                dir.path(), i, CHINESE_TITLES.at(i), QStringLiteral("WenQuanYi Micro Hei"), CHINESE_BODY, levels[1]);
        ParserProcess parser;
        // Left untimed so that the process start and its model load stay out of the per-page
        // figure. The session here is already warm, which makes the two sides comparable.
        parser.read_first_line(scans.first(), {}, true);
        // Returns the mean milliseconds per page over the same list of files for either reader.
        auto time_pages = [&](auto&& read) {
            QElapsedTimer timer;
            timer.start();
            for (const QString& path : scans)
                read(path);
            return timer.nsecsElapsed() / 1e6 / static_cast<double>(scans.size());
        };
        const double apart = time_pages([&](const QString& path) { parser.read_first_line(path, {}, true); });
        const double here = time_pages([&](const QString& path) { session.recognise_first_line(path); });
        std::printf("per page in the parser process: %.0f ms vs in this process %.0f ms = %.2f x\n",
                    apart,
                    here,
                    here > 0 ? apart / here : 0);
    }

    // The check on text PDFs: with OCR on, a page with text never reaches the recogniser.
    QStringList text_pdfs;
    for (int i = 0; i < 200; ++i)
        text_pdfs << write_text_pdf(dir.path(), i);
    // Returns the total for all the PDFs, not a mean. Both branches read the same files in the
    // same order, so the ratio reflects the reading path alone.
    auto time_reading = [&](bool with_ocr) {
        QElapsedTimer timer;
        timer.start();
        for (const QString& path : text_pdfs) {
            if (with_ocr)
                FileReader::read_first_line_with_ocr(path, session);
            else
                FileReader::read_first_line(path);
        }
        return timer.nsecsElapsed() / 1e6;
    };
    time_reading(false); // warm the modules and the page cache
    // The fastest of several rounds each: what the check costs, without the machine's noise.
    double off = 1e300;
    // Starts above any real timing, so the first round always replaces it.
    double on = 1e300;
    // Off and on alternate within a round, so a slow spell of the machine is less likely to fall
    // on one side only.
    for (int round = 0; round < 5; ++round) {
        off = std::min(off, time_reading(false));
        on = std::min(on, time_reading(true));
    }
    std::printf("text PDFs (%lld, best of 5): OCR on %.1f ms vs off %.1f ms = %.3f x\n",
                static_cast<long long>(text_pdfs.size()),
                on,
                off,
                off > 0 ? on / off : 0);
    // Accuracy and timings don't affect the exit code; only unavailable OCR ends the run with 1.
    return 0;
}
