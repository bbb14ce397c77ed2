#pragma once

#include <QString>
#include <QStringList>

// The generated PDFs the PDF benchmarks time: a Chinese and Latin title over two columns of 60
// lines a page, each line sharing its baseline with the other column's.
namespace pdf_corpus {

// Writes `count` documents of `pages` pages into `dir` (made when missing) and returns their paths.
QStringList write_set(const QString& dir, int count, int pages);

} // namespace pdf_corpus
