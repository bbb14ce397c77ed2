// The yardstick of bench_startup: the least a Qt Widgets program does to show a window, built
// against nothing but Qt Widgets. Writes "ready" once its window is painted and exits.
#include "bench/first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("就绪"));
    new ReadyOnFirstPaint(window);
    window.show();
    return QApplication::exec();
}
