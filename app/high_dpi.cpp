#include "app/high_dpi.h"

#include <QCoreApplication>
#include <QGuiApplication>

void enable_high_dpi_scaling()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Windows offers 125 % and 175 %: rounding them to 100 % or 200 % would make the window too
    // small or too large, so the factor is used as it is.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}
