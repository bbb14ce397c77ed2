// The smart title against the first line, on the labelled documents of tests/data/titles:
//   accuracy  the cleaned name of each mode (FileReader::sanitize_filename) against the label; a
//             document labelled with no title counts for the smart mode when it finds nothing
//             that looks like one, which a run then leaves without a name
//   time      per document, candidates read and weighed (read_title_candidates + find_title), and
//             find_title alone on candidates read before
//             vs  the first-line mode's reading (read_first_line); rounds alternate, the median counts
// Usage: bench_titles [ROUNDS] [DIR]   (default 5 rounds, the test fixtures' folder)

#include "bench/timing.h"
#include "reader/file_reader.h"
#include "reader/title_finder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// One row of the label table. An empty label means the document has no title, and main() scores
// such documents by a different rule.
struct Labelled
{
    QString path;
    QString name;
    QString label;
};

// Reads labels.tsv in file order, skipping blank lines. A table that cannot be opened and one
// without rows both give an empty list, which main() turns into exit code 1.
QVector<Labelled> read_labels(const QString& dir)
{
    QVector<Labelled> documents;
    QFile file(QDir(dir).filePath(QStringLiteral("labels.tsv")));
    if (!file.open(QIODevice::ReadOnly))
        return documents;
    QTextStream in(&file);
    // Has to come before the first read: QTextStream would otherwise decode by the locale, and
    // labels outside ASCII could then fail to match.
    in.setCodec("UTF-8");
    in.readLine(); // the column names
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        // Only the first tab splits the row: "a.pdf<tab>Annual report" gives the name "a.pdf" and
        // the label "Annual report", and a further tab would stay in the label. A row without a
        // tab is all name, with an empty label.
        const int tab = line.indexOf(QLatin1Char('\t'));
        const QString name = tab < 0 ? line : line.left(tab);
        documents.append({QDir(dir).filePath(name), name, tab < 0 ? QString() : line.mid(tab + 1)});
    }
    return documents;
}

// Returns the bytes by value, so a pointer from constData() holds only until the end of the printf
// call that uses it.
QByteArray shown(const QString& text)
{
    return text.isEmpty() ? QByteArrayLiteral("(none)") : text.toUtf8();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // CORVANEL_TITLES_DIR is set at build time and must be a string literal, since QStringLiteral
    // accepts nothing else.
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(CORVANEL_TITLES_DIR);
    const QVector<Labelled> documents = read_labels(dir);
    if (documents.isEmpty()) {
        std::fprintf(stderr, "no labelled documents in %s\n", qPrintable(QDir::toNativeSeparators(dir)));
        return 1;
    }

    int titled = 0;
    int untitled = 0;
    int smart_right = 0;
    int first_right = 0;
    int untitled_kept = 0;
    for (const Labelled& document : documents) {
        // Both modes are scored on the same candidates, so a difference between them comes from
        // the choice of line and not from a second reading.
        const TitleCandidates candidates = FileReader::read_title_candidates(document.path);
        const title_finder::Found found = title_finder::find_title(candidates);
        const QString first = FileReader::sanitize_filename(title_finder::first_line(candidates).value_or(QString()));
        const QString smart = found.chosen ? FileReader::sanitize_filename(found.chosen->title) : QString();
        // The label goes through the same cleaning as the two results, so characters a file name
        // cannot keep do not count as a miss.
        const QString label = FileReader::sanitize_filename(document.label);
        bool right = false;
        if (label.isEmpty()) {
            ++untitled;
            // A fallback counts as finding no title, even when it carries a chosen line. For a
            // titled document fell_back is ignored and only the cleaned text decides.
            right = found.fell_back || !found.chosen;
            untitled_kept += right;
        } else {
            ++titled;
            right = smart == label;
            smart_right += right;
            first_right += first == label;
        }
        // Only the smart mode's misses are listed; a wrong first line shows up in the totals
        // alone.
        if (!right) {
            std::printf("miss  %s: smart \"%s\" (%s), label \"%s\"\n",
                        qPrintable(document.name),
                        shown(smart).constData(),
                        found.chosen ? qPrintable(title_finder::source_word(found.chosen->source)) : "-",
                        shown(label).constData());
        }
    }

    // Both modes read every document once before timing, so neither pays for a cold cache.
    for (const Labelled& document : documents)
        FileReader::read_first_line(document.path);
    // Kept in memory so that the find_title loop below is timed without any file reading.
    std::vector<TitleCandidates> read_before;
    for (const Labelled& document : documents)
        read_before.push_back(FileReader::read_title_candidates(document.path));
    std::vector<double> smart_ms, first_ms, find_ms;
    // Adds up over all three timed loops and every round: 20 documents in 5 rounds give at most
    // 300.
    int chosen = 0;
    for (int round = 0; round < rounds; ++round) {
        first_ms.push_back(time_ms([&] {
            for (const Labelled& document : documents)
                chosen += FileReader::read_first_line(document.path).has_value();
        }));
        smart_ms.push_back(time_ms([&] {
            for (const Labelled& document : documents)
                chosen += title_finder::find_title(FileReader::read_title_candidates(document.path)).chosen.has_value();
        }));
        find_ms.push_back(time_ms([&] {
            for (const TitleCandidates& candidates : read_before)
                chosen += title_finder::find_title(candidates).chosen.has_value();
        }));
    }
    // Each sample covers a whole pass, so a median of 120 ms over 40 documents is 3 ms each. The
    // list cannot be empty here, as main() has already returned in that case.
    const double per_smart = median(smart_ms) / documents.size();
    const double per_first = median(first_ms) / documents.size();
    const double per_find = median(find_ms) / documents.size();
    // The lower bound of 1 avoids dividing by zero when no document has a title; the result is
    // then 0 %. With 18 of 24 right it is 75 %.
    const double percent_smart = 100.0 * smart_right / std::max(1, titled);
    const double percent_first = 100.0 * first_right / std::max(1, titled);

    std::printf("%d labelled documents (%d with a title, %d without), %d rounds, %d names read\n",
                int(documents.size()),
                titled,
                untitled,
                rounds,
                chosen);
    std::printf("titled documents right: smart %d/%d (%.0f %%), first line %d/%d (%.0f %%)\n",
                smart_right,
                titled,
                percent_smart,
                first_right,
                titled,
                percent_first);
    std::printf("untitled documents left without a name by the smart mode: %d/%d\n", untitled_kept, untitled);
    std::printf("per document: smart %.3f ms (find_title alone %.3f ms), first line %.3f ms, ratio %.2f\n",
                per_smart,
                per_find,
                per_first,
                per_smart / per_first);
    // The fields are scenario|product|floor|ratio|goal, with "-" where there is none. Accuracy has
    // no floor; the timing row below puts the first-line reading there, so a ratio above 1 means
    // the smart mode is slower.
    std::printf("ROW|titles right, %d labelled documents: smart / first line|%.0f %% / %.0f %%|-|-|-\n",
                titled,
                percent_smart,
                percent_first);
    std::printf("ROW|smart title per document (candidates + find)|%.3f ms|%.3f ms: read_first_line|%.2f|-\n",
                per_smart,
                per_first,
                per_smart / per_first);
    return 0;
}
