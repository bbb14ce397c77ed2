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
    auto* translator = new QTranslator(&app);
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}
