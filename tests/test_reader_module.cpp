// Readers' libraries loaded from their modules on first use: what a missing module or a module of
// another kind says, and that a module that turns up later is found.
#include "reader/reader_module.h"
#include "reader/word/word_modules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestReaderModule : public QObject
{
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void a_module_that_turns_up_later_is_found();
};

namespace {

// Finds a built module by its base name, whatever suffix the platform gives it: corvanel_word_zip
// matches corvanel_word_zip.so as well as corvanel_word_zip.dll. Returns an empty string when the
// build directory holds none, which callers must check before using the path.
QString module_file(const QString& name)
{
    const QStringList found
        = QDir(QStringLiteral(CORVANEL_BINARY_DIR)).entryList({name + QStringLiteral(".*")}, QDir::Files);
    return found.isEmpty() ? QString() : QDir(QStringLiteral(CORVANEL_BINARY_DIR)).filePath(found.first());
}

} // namespace

void TestReaderModule::load_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("in_build_dir"); // else an empty directory is searched
    QTest::addColumn<QString>("failure"); // how the failure starts; empty: the module loads

    QTest::newRow("the .docx module") << QStringLiteral("corvanel_word_zip") << true << QString();
    // A real module's name, searched for in an empty directory, so only the search path makes it
    // fail.
    QTest::newRow("missing") << QStringLiteral("corvanel_word_zip") << false
                             << QStringLiteral("找不到模块 corvanel_word_zip");
    QTest::newRow("another kind") << QStringLiteral("corvanel_pdf_poppler") << true << QStringLiteral("模块 ");
}

void TestReaderModule::load()
{
    QFETCH(QString, name);
    QFETCH(bool, in_build_dir);
    QFETCH(QString, failure);
    // Only rows that search the build directory depend on what was built; the "missing" row runs
    // in any build.
    if (in_build_dir && module_file(name).isEmpty())
        QSKIP("this build has no such module");
    // Serves twice: as the search path of the "missing" row, and as the place of a document that
    // doesn't exist.
    QTemporaryDir empty;
    reader_module::Cached<word::DocxPackageModule> module(
        name, QStringList {in_build_dir ? QStringLiteral(CORVANEL_BINARY_DIR) : empty.path()});
    const std::variant<word::DocxPackageModule*, QString> got = module.get();
    if (failure.isEmpty()) {
        // Null when the module loaded, hence the guard before the message is formed from it.
        const auto* load_error = std::get_if<QString>(&got);
        QVERIFY2(!load_error, load_error ? qPrintable(*load_error) : "");
        // The module's own words, naming the document.
        QString error;
        QVERIFY(!std::get<word::DocxPackageModule*>(got)->open_document_part(
            empty.filePath(QStringLiteral("none.docx")), error));
        QVERIFY2(error.contains(QStringLiteral("none.docx")), qPrintable(error));
        return;
    }
    QVERIFY(std::holds_alternative<QString>(got));
    const QString error = std::get<QString>(got);
    QVERIFY2(error.startsWith(failure), qPrintable(error));
    // The message may write the path with native separators or with Qt's forward slashes; either
    // form is accepted.
    if (!in_build_dir)
        QVERIFY2(error.contains(QDir::toNativeSeparators(empty.path())) || error.contains(empty.path()),
                 qPrintable(error));
    else
        QVERIFY2(error.endsWith(QStringLiteral("不是.docx读取模块")), qPrintable(error));
}

void TestReaderModule::a_module_that_turns_up_later_is_found()
{
    const QString built = module_file(QStringLiteral("corvanel_word_zip"));
    QVERIFY(!built.isEmpty());
    QTemporaryDir dir;
    // One Cached object is asked twice. Had it kept the failure of the first get(), the second
    // would fail too, although the file is there by then.
    reader_module::Cached<word::DocxPackageModule> module(QStringLiteral("corvanel_word_zip"),
                                                          QStringList {dir.path()});
    QVERIFY(std::holds_alternative<QString>(module.get()));
    // The copy keeps the built file's name, suffix included, because the module is looked up by
    // name.
    QVERIFY(QFile::copy(built, QDir(dir.path()).filePath(QFileInfo(built).fileName())));
    QVERIFY(std::holds_alternative<word::DocxPackageModule*>(module.get()));
}

QTEST_GUILESS_MAIN(TestReaderModule)
#include "test_reader_module.moc"
