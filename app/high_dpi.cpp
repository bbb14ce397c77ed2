#include "app/high_dpi.h"

#include <QCoreApplication>
#include <QGuiApplication>

void enable_high_dpi_scaling()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#ifdef Q_OS_WIN
    // Windows offers 125 % and 175 %: rounding them to 100 % or 200 % would make the window too
    // small or too large, so the factor is used as it is.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
    // Elsewhere Qt rounds: on X11 it derives the factor from the screen's physical size, and a
    // factor such as 1.001 from a monitor of 95.8 DPI drops one-pixel lines (the group frames)
    // without making anything larger. QT_SCALE_FACTOR still scales by any factor asked for.
}
