// Times each reader of the formats known by their content against the .docx reader, in one run
// (rounds alternate, the median counts): every fixture of tests/data read REPEAT times in this
// process, per document; and the look at a document's content that now picks its reader, against
// opening the file and reading its first bytes.
// Usage: bench_formats [ROUNDS]   (default 5 rounds)

#include "base/regular_file.h"
#include "bench/timing.h"
#include "reader/file_reader.h"
#include "reader/formats.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int REPEAT = 200;
const QString DATA = QStringLiteral(CORVANEL_TEST_DATA_DIR);

struct Case
{
    const char* label;
    QString path;
};

double per_document_ms(const QString& path, bool& all_read)
{
    return time_ms([&] {
               for (int i = 0; i < REPEAT; ++i)
                   all_read &= FileReader::read_first_line(path).has_value();
           })
        / REPEAT;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir root;
    // The same Latin title as a .docx, an .odt, an .rtf and a Word 97 .wps; OFD and HTML pages of
    // their own.
    const QString docx = root.filePath(QStringLiteral("latin.docx"));
    QFile::copy(DATA + QStringLiteral("/mislabelled/docx_as.doc"), docx);
    const QList<Case> cases {
        {".odt", DATA + QStringLiteral("/odt/latin_title.odt")},
        {".rtf", DATA + QStringLiteral("/rtf/latin_title.rtf")},
        {".wps (Word 97)", DATA + QStringLiteral("/wps/latin_title.wps")},
        {".ofd (invoice, template)", DATA + QStringLiteral("/ofd/invoice.ofd")},
        {".ofd (title drawn last)", DATA + QStringLiteral("/ofd/title_drawn_last.ofd")},
        {"HTML saved as .doc", DATA + QStringLiteral("/mislabelled/html_as.doc")},
        {"RTF saved as .doc", DATA + QStringLiteral("/mislabelled/rtf_as.doc")},
        {".txt in Big5", DATA + QStringLiteral("/text/big5.txt")},
    };

    bool all_read = true;
    std::vector<double> docx_ms;
    QVector<std::vector<double>> case_ms(cases.size());
    std::vector<double> sniff_ms, open_ms;
    for (int round = 0; round < rounds; ++round) {
        docx_ms.push_back(per_document_ms(docx, all_read));
        for (int i = 0; i < cases.size(); ++i)
            case_ms[i].push_back(per_document_ms(cases.at(i).path, all_read));
        docx_ms.push_back(per_document_ms(docx, all_read));
        open_ms.push_back(time_ms([&] {
                              for (int i = 0; i < REPEAT; ++i) {
                                  auto opened = regular_file::Handle::open(docx);
                                  char head[8];
                                  int code = 0;
                                  std::get<regular_file::Handle>(opened).read_at(0, head, sizeof head, code);
                              }
                          })
                          / REPEAT);
        sniff_ms.push_back(time_ms([&] {
                               for (int i = 0; i < REPEAT; ++i) {
                                   auto opened = regular_file::Handle::open(docx);
                                   formats::kind_of_document(std::get<regular_file::Handle>(opened));
                               }
                           })
                           / REPEAT);
    }
    if (!all_read)
        std::fprintf(stderr, "a fixture gave no line\n");
    const double baseline = median(docx_ms);
    std::printf(".docx reader: %.3f ms per document (the baseline)\n", baseline);
    for (int i = 0; i < cases.size(); ++i) {
        const double ms = median(case_ms[i]);
        std::printf("%-26s %.3f ms per document  ratio to .docx %.2f\n", cases.at(i).label, ms, ms / baseline);
        // One line per scenario for bench/run-all: scenario|product|floor|ratio|goal.
        std::printf("ROW|%s: first line|%.3f ms|%.3f ms: the .docx reader|%.2f|-\n",
                    cases.at(i).label,
                    ms,
                    baseline,
                    ms / baseline);
    }
    const double sniff = median(sniff_ms);
    const double open = median(open_ms);
    std::printf("content look (head + zip directory of a .docx): %.3f ms, open + 8 bytes %.3f ms, ratio %.2f\n",
                sniff,
                open,
                sniff / open);
    std::printf(
        "ROW|kind by content of a .docx|%.3f ms|%.3f ms: open and read 8 bytes|%.2f|-\n", sniff, open, sniff / open);
    return all_read ? 0 : 1;
}
