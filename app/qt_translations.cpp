#include "app/qt_translations.h"

#include "app/packaged_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

bool install_qt_translations(QCoreApplication& app)
{
    // Beside the program first (a deployed copy carries its own), then an installed copy's resource
    // folder, then Qt's installed ones.
    const QString base = QCoreApplication::applicationDirPath();
    QStringList folders {QDir(base).filePath(QStringLiteral("translations"))};
    if (const QString resources = packaged_layout::resource_dir(base); !resources.isEmpty())
        folders << QDir(resources).filePath(QStringLiteral("translations"));
    folders << QLibraryInfo::location(QLibraryInfo::TranslationsPath);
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
