/*
 * Draws numbered PDFs of plain text with QPainter, so the same arguments give documents of the
 * same layout. write_set makes the directory, then hands write_document one path at a time, and
 * each file is finished before the next begins.
 */
#include "bench/pdf_corpus.h"

#include <QDir>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace pdf_corpus {
namespace {

void write_document(const QString& path, int pages, int number)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so the coordinates below are points. It
    // is set before the painter begins on the writer.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // The writer starts with a page open, so newPage() is called only from the second page on.
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        font.setPointSize(18);
        painter.setFont(font);
        painter.drawText(150, 60, QStringLiteral("第%1号 年度报告 Annual Report").arg(number));
        font.setPointSize(9);
        painter.setFont(font);
        // Two columns whose lines share baselines, drawn line by line across the page.
        for (int line = 0; line < 60; ++line) {
            const int y = 100 + 12 * line;
            painter.drawText(40, y, QStringLiteral("收入在各地区均有增长 revenue line %1").arg(line));
            painter.drawText(300, y, QStringLiteral("成本连续第三年下降 cost line %1").arg(line));
        }
    }
}

} // namespace

QStringList write_set(const QString& dir, int count, int pages)
{
    QDir().mkpath(dir);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("doc%1.pdf").arg(i));
        write_document(path, pages, i);
        files << path;
    }
    return files;
}

} // namespace pdf_corpus
