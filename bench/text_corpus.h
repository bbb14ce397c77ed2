#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// The small .txt documents of the window benchmarks, "doc0.txt" … in `dir` (made when missing),
// each titled "第N号文件 季度报告"; with `repeating`, every tenth title is the same, so the names
// collide inside the batch.
inline bool write_text_corpus(const QString& dir, int count, bool repeating)
{
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        QFile file(QDir(dir).filePath(QStringLiteral("doc%1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("第%1号文件 季度报告\n").arg(repeating && i % 10 == 0 ? 0 : i).toUtf8());
    }
    return true;
}
