// Times fitting a new name against the existence test the collision probe makes for every
// candidate anyway, in one run:
//   ordinary:  a short title that needs no change
//   long:      a 150-character Chinese title with "_12", cut to the limit
// Usage: bench_name_fitting [N]   (default 200000)

#include "worker/name_fitting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

template<typename Work> double time_ms(int count, Work work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        work(i);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    QTemporaryDir dir;
    const name_fitting::NameLimit limit = name_fitting::name_limit_for(dir.path());

    QString long_title;
    for (int i = 0; i < 150; ++i)
        long_title.append(QChar(static_cast<char16_t>(0x4E00 + i)));
    const QString ordinary = QStringLiteral("第12号文件 季度报告");
    const QString extension = QStringLiteral(".txt");

    qint64 sink = 0;
    const double exists_ms = time_ms(count, [&](int i) {
        sink += QFileInfo::exists(QDir(dir.path()).filePath(ordinary + QString::number(i) + extension));
    });
    const double ordinary_ms = time_ms(count, [&](int i) {
        sink += name_fitting::fit_file_name(ordinary, QStringLiteral("_%1").arg(i), extension, limit).size();
    });
    const double long_ms = time_ms(count, [&](int i) {
        sink += name_fitting::fit_file_name(long_title, QStringLiteral("_%1").arg(i), extension, limit).size();
    });

    std::printf("names: %d (limit %d)\n", count, limit.max_length);
    std::printf("baseline existence test  %8.1f ms\n", exists_ms);
    std::printf("ordinary title fitted    %8.1f ms  ratio %.2f\n", ordinary_ms, ordinary_ms / exists_ms);
    std::printf("long title fitted (cut)  %8.1f ms  ratio %.2f\n", long_ms, long_ms / exists_ms);
    return sink == 0 ? 1 : 0;
}
