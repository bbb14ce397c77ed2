#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

bool install_qt_translations(QCoreApplication& app)
{
    // Beside the program first (a deployed copy carries its own), then Qt's installed ones.
    const QStringList folders {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::location(QLibraryInfo::TranslationsPath),
    };
    // A Windows deployment writes the catalogue as qt_zh_CN (which loads qtbase_zh_CN beside it);
    // Qt's installed translations carry qtbase_zh_CN itself.
    const QStringList catalogues {QStringLiteral("qt_zh_CN"), QStringLiteral("qtbase_zh_CN")};
    auto* translator = new QTranslator(&app);
    for (const QString& folder : folders) {
        for (const QString& catalogue : catalogues) {
            if (translator->load(catalogue, folder))
                return QCoreApplication::installTranslator(translator);
        }
    }
    delete translator;
    return false;
}
