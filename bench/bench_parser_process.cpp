// The cost of reading first lines in the parser process against reading them in this process,
// in one run, over the same documents in the same order:
//   in process:      FileReader::read_first_line
//   parser process:  ParserProcess::read_first_line, one process started once; its start (with its
//                    first document) is timed apart, the rest is the cost per document
// Usage: bench_parser_process [ROUNDS] [DOCUMENT...]   (default 20 rounds; without documents, over
// PDFs of 1, 3 and 10 pages of Chinese and Latin text written here as an office program would)

#include "parser/parser_process.h"
#include "reader/file_reader.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QString write_pdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 11));
    const int line_height = painter.fontMetrics().height();
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        int y = line_height * 2;
        painter.drawText(0, y, QStringLiteral("第%1章 二〇二六年度经营报告 Annual Report").arg(page + 1));
        for (int line = 0; y < writer.height() - line_height * 2; ++line) {
            y += line_height;
            painter.drawText(0,
                             y,
                             QStringLiteral("%1. 本季度营业收入同比增长，the quarter's revenue grew steadily "
                                            "across all regions and product lines.")
                                 .arg(line + 1));
        }
    }
    return path;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList documents = QCoreApplication::arguments().mid(1);
    int rounds = 20;
    if (!documents.isEmpty() && documents.first().toInt() > 0)
        rounds = documents.takeFirst().toInt();
    QTemporaryDir corpus;
    if (documents.isEmpty()) {
        for (int pages : {1, 3, 10})
            documents << write_pdf(corpus.filePath(QStringLiteral("report-%1.pdf").arg(pages)), pages);
    }

    // Both ways load the PDF modules once before timing starts.
    FileReader::read_first_line(documents.first());

    qint64 lines = 0;
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < rounds; ++round) {
        for (const QString& document : documents)
            lines += FileReader::read_first_line(document).has_value();
    }
    const double in_process_ms = timer.nsecsElapsed() / 1e6;

    qint64 apart_lines = 0;
    double start_ms = 0;
    timer.restart();
    {
        ParserProcess parser;
        parser.read_first_line(documents.first());
        start_ms = timer.nsecsElapsed() / 1e6;
        timer.restart();
        for (int round = 0; round < rounds; ++round) {
            for (const QString& document : documents) {
                const ParserProcess::Outcome outcome = parser.read_first_line(document);
                if (outcome.failure)
                    std::fprintf(stderr, "%s\n", qUtf8Printable(outcome.failure->message));
                apart_lines += outcome.line.has_value();
            }
        }
    }
    const double apart_ms = timer.nsecsElapsed() / 1e6;

    const int count = rounds * int(documents.size());
    std::printf("documents: %d (%lld with a line in process, %lld apart)\n", count, lines, apart_lines);
    std::printf("in process      %9.1f ms  %7.3f ms each\n", in_process_ms, in_process_ms / count);
    std::printf(
        "parser process  %9.1f ms  %7.3f ms each  ratio %.3f\n", apart_ms, apart_ms / count, apart_ms / in_process_ms);
    std::printf("parser start    %9.1f ms  (once per batch)\n", start_ms);
    return lines == apart_lines ? 0 : 1;
}
