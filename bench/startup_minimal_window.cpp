// The yardstick of bench_startup: the least a Qt Widgets program does to show a window, built
// against nothing but Qt Widgets. Writes "ready" from its first event-loop turn and exits.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("就绪"));
    window.show();
    QTimer::singleShot(0, [] {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        QApplication::quit();
    });
    return QApplication::exec();
}
