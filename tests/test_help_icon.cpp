/*
 * Checks the program's icon, its help and about boxes and its website link, partly on
 * DocumentRenamerApp windows and partly on the icon functions alone. The icon tests put good or
 * broken icon files in temporary folders and compare the path applied, the icons set and the lines
 * printed. The box tests create a ModalScript before the call that opens a box, because its step
 * has to inspect and close the box before that call returns. The working directory, the
 * application icon and the https handler belong to the whole process, so init() and cleanup() set
 * and restore them around each test.
 */
#include "app/config.h"
#include "app/document_renamer_app.h"
#include "app/icon_search.h"
#include "app/on_demand_icon_engine.h"
#include "tests/support/modal_script.h"
#include "tests/support/stdout_capture.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QImageReader>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

// Stands in for the browser: records every https address handed to QDesktopServices.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // In the order the addresses arrived; emptied by init(), so counts and positions start from
    // zero in each test.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, given as a string in init(), so it must stay a slot
    // taking one QUrl. Renaming it would still compile, but no address would arrive.
    void open(const QUrl& url) { opened << url; }
};

// A copy of what a message box showed, so the test can compare it after the box has closed.
struct BoxView
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Counted apart from the standard buttons, because a custom button does not appear in those
    // flags.
    int button_count = 0;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextInteractionFlags flags;
};

BoxView view_of(QMessageBox* box)
{
    // The values fill BoxView by position, so their order must follow the order of its fields.
    return {box->windowTitle(),
            box->text(),
            box->icon(),
            box->standardButtons(),
            static_cast<int>(box->buttons().size()),
            box->textFormat(),
            box->textInteractionFlags()};
}

// The step keeps a reference to the view, so the view must outlive the script; the tests declare
// it first for that reason.
ModalScript::Step record_and_ok(BoxView& view)
{
    return [&view](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A widget that is not a message box is closed, so the call that opened it can return. The
        // view then keeps its defaults and the test fails on the title instead of hanging.
        if (!box) {
            w->close();
            return;
        }
        // Read while the box is still open, before the click that ends it.
        view = view_of(box);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->close();
    };
}

// The text must match exactly, with the "&" that marks the access key. Gives the first match among
// all descendants of the window, or null, which callers must check.
QAction* find_action(QWidget& window, const QString& text)
{
    const auto actions = window.findChildren<QAction*>();
    for (QAction* action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The macro has to expand to a string literal, because the compiler joins it with the rest of the
// path.
const QString BUILT_ICON = QStringLiteral(CORVANEL_BINARY_DIR "/assets/icons/app_icon.ico");

} // namespace

class TestHelpIcon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ico_plugin_and_icon_file();
    void icon_decoded_on_demand_data();
    void icon_decoded_on_demand();
    void icon_search_data();
    void icon_search();
    void packaged_icon_search_data();
    void packaged_icon_search();
    void window_finds_icon_in_build_tree();

    void help_box();
    void help_from_f1();
    void about_box();
    void about_link_opens_browser_and_box_stays();
    void website_opens_in_browser();

private:
    // Taken in init() and put back by cleanup(), and earlier by the scope guards of the two search
    // tests that change the directory.
    QString m_saved_cwd;
    UrlRecorder m_browser;
};

void TestHelpIcon::init()
{
    m_saved_cwd = QDir::currentPath();
    // Rows in which no icon is found expect a null application icon, and one left by an earlier
    // test would break them.
    QApplication::setWindowIcon(QIcon());
    m_browser.opened.clear();
    // From here on an https address opened by the program lands in m_browser instead of starting a
    // real browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
}

void TestHelpIcon::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Runs after a failed test too, so the next one does not start in a folder that is gone.
    QDir::setCurrent(m_saved_cwd);
}

void TestHelpIcon::ico_plugin_and_icon_file()
{
    // Qt reads .ico files through a plugin. Checked first, so a missing plugin is not mistaken for
    // a bad icon file.
    QVERIFY(QImageReader::supportedImageFormats().contains("ico"));

    // The build copies the committed icon beside the executables.
    QImageReader reader(BUILT_ICON);
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    QList<int> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        // The file holds several images, and read() decodes the one selected here.
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.width(), image.height());
        QVERIFY(image.hasAlphaChannel());
        sizes << image.width();
    }
    // Sorted because the order of the images inside the file does not matter.
    std::sort(sizes.begin(), sizes.end());
    // The extra parentheses keep the commas between the braces from being read as separate macro
    // arguments.
    QCOMPARE(sizes, (QList<int> {16, 24, 32, 48, 64, 256}));
}

void TestHelpIcon::icon_decoded_on_demand_data()
{
    // Sizes a window system asks for: exact ones, between two images (the larger one is scaled
    // down), beyond the largest (never enlarged), not square.
    QTest::addColumn<bool>("damaged"); // the 256 image's PNG data overwritten
    QTest::addColumn<QSize>("size");
    // Kept as an int, which a test column can hold without further registration, and cast back in
    // the test.
    QTest::addColumn<int>("mode_value"); // a QIcon::Mode

    // Nine requests for each of the two files, 18 rows in all. A request for 20x20 falls between
    // the 16 and 24 images and one for 100x100 between 64 and 256, so in the damaged file the
    // latter runs into the broken image.
    for (const bool damaged : {false, true}) {
        const char* file = damaged ? "damaged largest image" : "built icon";
        for (const QSize size : {QSize(16, 16),
                                 QSize(20, 20),
                                 QSize(32, 32),
                                 QSize(100, 100),
                                 QSize(256, 256),
                                 QSize(512, 512),
                                 QSize(40, 24)}) {
            QTest::addRow("%s, %dx%d", file, size.width(), size.height()) << damaged << size << int(QIcon::Normal);
        }
        QTest::addRow("%s, disabled", file) << damaged << QSize(32, 32) << int(QIcon::Disabled);
        QTest::addRow("%s, selected", file) << damaged << QSize(48, 48) << int(QIcon::Selected);
    }
}

void TestHelpIcon::icon_decoded_on_demand()
{
    QFETCH(bool, damaged);
    QFETCH(QSize, size);
    QFETCH(int, mode_value);
    const auto mode = static_cast<QIcon::Mode>(mode_value);

    QString path = BUILT_ICON;
    QTemporaryDir dir;
    if (damaged) {
        QFile built(BUILT_ICON);
        QVERIFY(built.open(QIODevice::ReadOnly));
        QByteArray bytes = built.readAll();
        const int png = bytes.indexOf("\x89PNG");
        // Fails when no signature is found (-1), in which case the replacement below would hit the
        // start of the file. Zero is wrong as well, since an icon file begins with its own header.
        QVERIFY(png > 0);
        // The first 16 bytes, the PNG signature and the length and type of its first chunk, stay,
        // so the data still looks like a PNG but its header is unreadable. As 64 bytes replace 64,
        // the file keeps its length and the offsets of the other images stay right.
        bytes.replace(png + 16, 64, QByteArray(64, 'x'));
        path = dir.filePath(QStringLiteral("app_icon.ico"));
        // Closed and flushed at the end of this block, before the icons below read the file.
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
    }

    // What Qt's own engine, which decodes the whole file at once, gives for the same request.
    const QIcon whole(path);
    // The QIcon takes ownership of the engine, so it is not deleted here.
    const QIcon on_demand(new OnDemandIconEngine(path));
    QCOMPARE(on_demand.isNull(), false);
    QCOMPARE(on_demand.actualSize(size, mode), whole.actualSize(size, mode));
    const QImage expected = whole.pixmap(size, mode).toImage();
    // Without this, two null images would count as equal and the comparison below would prove
    // nothing.
    QVERIFY(!expected.isNull());
    QCOMPARE(on_demand.pixmap(size, mode).toImage(), expected);
    // The two engines may list their sizes in different orders, and only the set of sizes has to
    // agree.
    auto sorted = [](QList<QSize> sizes) {
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        return sizes;
    };
    // A damaged image counts as there until something asks for its size and it fails to decode.
    if (damaged)
        on_demand.pixmap(QSize(256, 256));
    QCOMPARE(sorted(on_demand.availableSizes()), sorted(whole.availableSizes()));
}

void TestHelpIcon::icon_search_data()
{
    // Where files are put: "b" = {base}/assets/icons, "B" = {base}, "w" = ./assets/icons, "W" = ./.
    // "good" places get a real icon, "broken" ones a text file that is not an image.
    QTest::addColumn<QStringList>("good");
    QTest::addColumn<QStringList>("broken");
    // Positions follow the order of the search: "b" is 0, "B" is 1, "w" is 2 and "W" is 3.
    QTest::addColumn<int>("applied"); // index of the candidate applied, -1 for none
    // Positions of the files that exist but do not load, in the order they are tried. A place
    // without a file is passed over and is not listed.
    QTest::addColumn<QList<int>>("failed");

    QTest::newRow("no icon anywhere") << QStringList {} << QStringList {} << -1 << QList<int> {};
    QTest::newRow("only in the working directory")
        << QStringList {QStringLiteral("W")} << QStringList {} << 3 << QList<int> {};
    QTest::newRow("working directory's assets first")
        << QStringList {QStringLiteral("w"), QStringLiteral("W")} << QStringList {} << 2 << QList<int> {};
    QTest::newRow("base before working directory")
        << QStringList {QStringLiteral("B"), QStringLiteral("W")} << QStringList {} << 1 << QList<int> {};
    QTest::newRow("base assets first") << QStringList {QStringLiteral("b"), QStringLiteral("B")} << QStringList {} << 0
                                       << QList<int> {};
    // The broken file at position 0 is reported, 1 and 2 are absent and print nothing, and the
    // search goes on to the good icon at 3.
    QTest::newRow("not an image, next one applied")
        << QStringList {QStringLiteral("W")} << QStringList {QStringLiteral("b")} << 3 << QList<int> {0};
    QTest::newRow("only files that are not images")
        << QStringList {} << QStringList {QStringLiteral("B"), QStringLiteral("W")} << -1 << QList<int> {1, 3};
}

void TestHelpIcon::icon_search()
{
    QFETCH(QStringList, good);
    QFETCH(QStringList, broken);
    QFETCH(int, applied);
    QFETCH(QList<int>, failed);

    QTemporaryDir base;
    QTemporaryDir work;
    QVERIFY(base.isValid() && work.isValid());
    // Creates the folder for a letter and gives the path its icon should have. The letter chooses
    // the root and its case the depth: 'b' gives the base folder plus /assets/icons/app_icon.ico,
    // 'B' the same file name directly in the base folder.
    auto place = [&](QChar where) {
        const QString dir = where.toLower() == QLatin1Char('b') ? base.path() : work.path();
        const QString sub = where.isLower() ? QStringLiteral("/assets/icons") : QString();
        QDir().mkpath(dir + sub);
        return dir + sub + QStringLiteral("/app_icon.ico");
    };
    // QFile::copy() does not overwrite, so a place may be named only once in a row.
    for (const QString& where : good)
        QVERIFY(QFile::copy(BUILT_ICON, place(where.at(0))));
    for (const QString& where : broken) {
        QFile file(place(where.at(0)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an icon\n");
    }
    // Two of the candidates are relative paths, so they lead to the files placed in this folder
    // only after this call.
    QVERIFY(QDir::setCurrent(work.path()));
    // Back before the folders go: Windows cannot remove the working directory.
    const auto leave_work = qScopeGuard([this] { QDir::setCurrent(m_saved_cwd); });

    const QStringList candidates = icon_search::unpackaged_candidates(base.path());
    QCOMPARE(candidates,
             (QStringList {base.path() + QLatin1Char('/') + QStringLiteral("assets") + QLatin1Char('/')
                               + QStringLiteral("icons") + QLatin1Char('/') + QStringLiteral("app_icon.ico"),
                           base.path() + QLatin1Char('/') + QStringLiteral("app_icon.ico"),
                           QStringLiteral("assets/icons/app_icon.ico"),
                           QStringLiteral("app_icon.ico")}));

    // A plain widget, because constructing DocumentRenamerApp runs an icon search of its own.
    QWidget window;
    StdoutCapture cap;
    const QString result = icon_search::apply_app_icon(window, base.path());
    const QStringList lines = cap.lines();

    // value(0) gives an empty string when nothing was printed, so the comparison fails cleanly
    // where at(0) would assert.
    QCOMPARE(lines.value(0), QStringLiteral("[图标] 开发环境，基础目录: ") + base.path());
    // One line for the base folder, one for each file that failed to load, and one for the
    // outcome.
    QCOMPARE(lines.size(), 2 + failed.size());
    for (int i = 0; i < failed.size(); ++i) {
        const QString prefix = QStringLiteral("[图标] 加载图标失败 (%1): ").arg(candidates.at(failed.at(i)));
        QVERIFY2(lines.at(1 + i).startsWith(prefix), qPrintable(lines.at(1 + i)));
        QVERIFY2(lines.at(1 + i).size() > prefix.size(), "the failure carries a message");
    }
    if (applied < 0) {
        QCOMPARE(result, QString());
        QCOMPARE(lines.last(), QStringLiteral("[图标] 未找到图标文件，使用系统默认图标"));
        // A window without an icon of its own returns the application's, so this holds only
        // because init() cleared that one and the search set neither.
        QVERIFY(window.windowIcon().isNull());
        QVERIFY(QApplication::windowIcon().isNull());
    } else {
        QCOMPARE(result, candidates.at(applied));
        QCOMPARE(lines.last(), QStringLiteral("[图标] 已加载图标: ") + candidates.at(applied));
        // The smallest and the largest image are both there, so the icon carries the whole file
        // and not one decoded picture.
        QVERIFY(window.windowIcon().availableSizes().contains(QSize(16, 16)));
        QVERIFY(window.windowIcon().availableSizes().contains(QSize(256, 256)));
        // Copies of a QIcon share their cache key, so equal keys mean that one icon was set on
        // both the application and the window.
        QCOMPARE(QApplication::windowIcon().cacheKey(), window.windowIcon().cacheKey());
    }
}

void TestHelpIcon::packaged_icon_search_data()
{
    // Where files are put: "r" = {resource}/assets/icons, "R" = {resource}, "B" = {base}, "W" = ./.
    QTest::addColumn<QStringList>("good");
    QTest::addColumn<QStringList>("broken");
    // Here "r" is 0 and "R" is 1. "B" and "W" have no position, because an installed copy does not
    // search there.
    QTest::addColumn<int>("applied"); // index of the packaged candidate applied, -1 for none
    QTest::addColumn<QList<int>>("failed");

    QTest::newRow("only at the top of the resource folder")
        << QStringList {QStringLiteral("R")} << QStringList {} << 1 << QList<int> {};
    QTest::newRow("resource assets first")
        << QStringList {QStringLiteral("r"), QStringLiteral("R")} << QStringList {} << 0 << QList<int> {};
    // Both files are good icons, so only the choice of folders can make the search end without
    // one.
    QTest::newRow("beside the program or in the working directory is not looked at")
        << QStringList {QStringLiteral("B"), QStringLiteral("W")} << QStringList {} << -1 << QList<int> {};
    QTest::newRow("not an image, next one applied")
        << QStringList {QStringLiteral("R")} << QStringList {QStringLiteral("r")} << 1 << QList<int> {0};
}

void TestHelpIcon::packaged_icon_search()
{
    QFETCH(QStringList, good);
    QFETCH(QStringList, broken);
    QFETCH(int, applied);
    QFETCH(QList<int>, failed);

    // An installed copy: the program in {prefix}/bin, its resources in {prefix}/share/corvanel.
    QTemporaryDir prefix;
    QTemporaryDir work;
    QVERIFY(prefix.isValid() && work.isValid());
    const QString base = prefix.filePath(QStringLiteral("bin"));
    const QString resource = prefix.filePath(QStringLiteral("share/corvanel"));
    // The resource folder is created in every row, also where no icon goes into it.
    QVERIFY(QDir().mkpath(base) && QDir().mkpath(resource));
    // The letters mean something else than in icon_search(): 'r' and 'R' are two depths of the
    // resource folder, 'B' is the program's folder, and anything else falls through to the working
    // directory.
    auto place = [&](QChar where) {
        QString dir = work.path();
        if (where == QLatin1Char('r'))
            dir = resource + QStringLiteral("/assets/icons");
        else if (where == QLatin1Char('R'))
            dir = resource;
        else if (where == QLatin1Char('B'))
            dir = base;
        QDir().mkpath(dir);
        return dir + QStringLiteral("/app_icon.ico");
    };
    for (const QString& where : good)
        QVERIFY(QFile::copy(BUILT_ICON, place(where.at(0))));
    for (const QString& where : broken) {
        QFile file(place(where.at(0)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an icon\n");
    }
    QVERIFY(QDir::setCurrent(work.path()));
    // Back before the folders go: Windows cannot remove the working directory.
    const auto leave_work = qScopeGuard([this] { QDir::setCurrent(m_saved_cwd); });

    const QString sep = QStringLiteral("/"); // joined with the separator the folder uses
    const QStringList candidates = icon_search::packaged_candidates(resource);
    QCOMPARE(candidates,
             (QStringList {resource + sep + QStringLiteral("assets") + sep + QStringLiteral("icons") + sep
                               + QStringLiteral("app_icon.ico"),
                           resource + sep + QStringLiteral("app_icon.ico")}));

    QWidget window;
    StdoutCapture cap;
    // Only the program's folder is passed in, so the search has to find share/corvanel from bin by
    // itself.
    const QString result = icon_search::apply_app_icon(window, base);
    const QStringList lines = cap.lines();

    // Names the resource folder and not the base, which shows that the packaged branch was taken.
    QCOMPARE(lines.value(0), QStringLiteral("[图标] 检测到打包环境，临时目录: ") + resource);
    QCOMPARE(lines.size(), 2 + failed.size());
    for (int i = 0; i < failed.size(); ++i) {
        const QString prefix_text = QStringLiteral("[图标] 加载图标失败 (%1): ").arg(candidates.at(failed.at(i)));
        QVERIFY2(lines.at(1 + i).startsWith(prefix_text), qPrintable(lines.at(1 + i)));
    }
    if (applied < 0) {
        QCOMPARE(result, QString());
        QCOMPARE(lines.last(), QStringLiteral("[图标] 未找到图标文件，使用系统默认图标"));
        QVERIFY(window.windowIcon().isNull());
    } else {
        QCOMPARE(result, candidates.at(applied));
        QCOMPARE(lines.last(), QStringLiteral("[图标] 已加载图标: ") + candidates.at(applied));
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(QApplication::windowIcon().cacheKey(), window.windowIcon().cacheKey());
    }
}

void TestHelpIcon::window_finds_icon_in_build_tree()
{
    // Has to exist before the window, because the icon search runs while the window is
    // constructed.
    StdoutCapture cap;
    DocumentRenamerApp window;
    // Keeps only the icon lines, so other output from the constructor does not disturb the
    // comparison.
    QStringList lines = cap.lines().filter(QRegularExpression(QStringLiteral("^\\[图标\\] ")));
    const QString base = QCoreApplication::applicationDirPath();
    // The icon beside the program is the first candidate, so exactly two lines come out, with no
    // failures in between.
    QCOMPARE(
        lines,
        (QStringList {QStringLiteral("[图标] 开发环境，基础目录: ") + base,
                      QStringLiteral("[图标] 已加载图标: ") + base + QStringLiteral("/assets/icons/app_icon.ico")}));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(QApplication::windowIcon().cacheKey(), window.windowIcon().cacheKey());
}

void TestHelpIcon::help_box()
{
    DocumentRenamerApp window;
    BoxView view;
    // Set up before show_help(), which returns only once the step has closed the box.
    ModalScript script({record_and_ok(view)});
    window.show_help();
    QCOMPARE(script.handled(), 1);
    QCOMPARE(view.title, QStringLiteral("使用说明"));
    QCOMPARE(view.text, Config::HELP_TEXT);
    // The text starts with a line feed, so the part at 0 is empty and the title is at 1.
    QCOMPARE(view.text.split(QLatin1Char('\n')).value(1), QStringLiteral("Corvanel - 使用帮助"));
    QCOMPARE(view.icon, QMessageBox::Information);
    QCOMPARE(view.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // With automatic format detection, text that looks like markup would be shown as HTML and lose
    // its line breaks.
    QVERIFY(view.format != Qt::RichText && !Qt::mightBeRichText(view.text));

    // The text's shape: a leading and a trailing line feed around 22 lines, section headings ending
    // in a full-width colon, and no ASCII colon or parenthesis anywhere.
    const QStringList lines = Config::HELP_TEXT.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 24);
    QVERIFY(lines.first().isEmpty() && lines.last().isEmpty());
    // Four sections, six lines apart; the check after this one expects a blank line directly above
    // each heading.
    for (int line : {3, 9, 15, 21})
        QVERIFY2(lines.at(line).endsWith(QChar(0xFF1A)), qPrintable(lines.at(line)));
    for (int line : {2, 8, 14, 20})
        QVERIFY(lines.at(line).isEmpty());
    for (const char ascii : {':', '(', ')', ','})
        QVERIFY(!Config::HELP_TEXT.contains(QLatin1Char(ascii)));
    QCOMPARE(lines.at(4), QStringLiteral("1. 支持批量重命名文档文件（docx、pdf、txt、doc格式）"));
    QCOMPARE(lines.at(11), QStringLiteral("2. （可选）点击\"输出目录\"按钮设置保存位置"));
    QCOMPARE(lines.at(17), QStringLiteral("- 如果首行内容为空，将使用原文件名"));
}

void TestHelpIcon::help_from_f1()
{
    DocumentRenamerApp window;
    QAction* action = find_action(window, QStringLiteral("使用说明(&U)"));
    QVERIFY(action);
    // The shortcut is only compared, and the action is then triggered directly, so the test does
    // not depend on which window has the keyboard focus.
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F1));
    BoxView view;
    ModalScript script({record_and_ok(view)});
    action->trigger();
    QCOMPARE(script.handled(), 1);
    QCOMPARE(view.title, QStringLiteral("使用说明"));
}

void TestHelpIcon::about_box()
{
    DocumentRenamerApp window;
    BoxView view;
    ModalScript script({record_and_ok(view)});
    window.show_about();
    QCOMPARE(script.handled(), 1);
    QCOMPARE(view.title, QStringLiteral("关于 - Corvanel"));
    QCOMPARE(view.icon, QMessageBox::NoIcon);
    // Together with the next check this means that OK is the only button, with no custom one
    // beside it.
    QCOMPARE(view.button_count, 1);
    QCOMPARE(view.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(view.format, Qt::RichText);
    // These flags let the link be followed with both the mouse and the keyboard, which
    // about_link_opens_browser_and_box_stays() relies on.
    QCOMPARE(view.flags, Qt::TextInteractionFlags(Qt::TextBrowserInteraction));

    // Each block carries its inline style, with single-quoted attribute values.
    const QStringList styles = {
        QStringLiteral("<h2 style='color: #0078D7; margin-bottom: 10px;'>"),
        QStringLiteral("<p style='font-size: 14px; margin: 5px 0;'>"),
        QStringLiteral("<p style='font-size: 13px; margin: 10px 0; line-height: 1.6;'>"),
        QStringLiteral("<p style='font-size: 13px; margin: 10px 0;'>"),
        QStringLiteral("<a href='%1' style='color: #0078D7; text-decoration: none;'>").arg(Config::WEBSITE_URL),
        QStringLiteral("<p style='font-size: 12px; color: #666; margin-top: 20px;'>"),
    };
    // indexOf() gives -1 for a missing tag, which is not greater than this start value, so a
    // missing tag fails even when it is the first. Later tags must also come after the one before,
    // so the order is checked too.
    int previous = -1;
    for (const QString& tag : styles) {
        const int at = view.text.indexOf(tag);
        QVERIFY2(at > previous, qPrintable(tag));
        previous = at;
    }

    // What the box shows: five blocks, bold labels, the link with the address as its text.
    QTextDocument doc;
    // Parsed as the box would parse it, so the checks below see the text as shown and not the
    // markup.
    doc.setHtml(view.text);
    QStringList blocks;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    QCOMPARE(blocks.size(), 5);
    QCOMPARE(blocks.at(0), QStringLiteral("Corvanel"));
    QCOMPARE(doc.begin().blockFormat().headingLevel(), 2);
    QCOMPARE(blocks.at(1), QStringLiteral("版本: 1.0"));
    // A line break inside a paragraph becomes a line separator character and starts no new block,
    // so both sentences stay in one block. The last separator comes from a break at the
    // paragraph's end.
    QCOMPARE(blocks.at(2),
             QStringLiteral("一个高效的文档批量重命名工具，支持docx、pdf、txt、doc格式。") + QChar(QChar::LineSeparator)
                 + QStringLiteral("自动提取文档首行内容作为新文件名，极大提高文档管理效率。")
                 + QChar(QChar::LineSeparator));
    QCOMPARE(blocks.at(3), QStringLiteral("官网: ") + Config::WEBSITE_URL);
    QCOMPARE(blocks.at(4), QStringLiteral("支持 Windows 7/8/10/11 系统"));

    QStringList bold;
    QStringList anchors;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of text with one format, so a bold label and the plain value after
        // it come out separately.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Headings are bold by default, so the title is left out and only labels inside
            // paragraphs are collected.
            if (fragment.charFormat().fontWeight() >= QFont::Bold && block.blockFormat().headingLevel() == 0)
                bold << fragment.text();
            if (fragment.charFormat().isAnchor())
                anchors << fragment.charFormat().anchorHref() + QLatin1Char('|') + fragment.text();
        }
    }
    QCOMPARE(bold, (QStringList {QStringLiteral("版本:"), QStringLiteral("官网:")}));
    QCOMPARE(anchors, QStringList {Config::WEBSITE_URL + QLatin1Char('|') + Config::WEBSITE_URL});
}

void TestHelpIcon::about_link_opens_browser_and_box_stays()
{
    DocumentRenamerApp window;
    // The step only records what it sees, and the checks follow once show_about() has returned. A
    // failing QVERIFY inside the step would leave just the lambda, with the box still open and the
    // call waiting.
    bool open_after_keyboard = false;
    bool open_after_click = false;
    int opened_by_keyboard = 0;
    QPoint link_at(-1, -1);
    ModalScript script({[&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // The object name Qt itself gives to the label that holds a message box's text.
        auto* label = box ? box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")) : nullptr;
        if (!label) {
            w->close();
            return;
        }
        // Keyboard: Tab moves the focus onto the link, Enter follows it.
        QTest::keyClick(label, Qt::Key_Tab);
        QTest::keyClick(label, Qt::Key_Return);
        opened_by_keyboard = m_browser.opened.size();
        // Return could also have pressed the default button; the box must still be open after the
        // link was followed.
        open_after_keyboard = box->isVisible();

        // Mouse: find the link where the label shows a pointing hand, then click it.
        for (int y = 0; y < label->height() && link_at.x() < 0; y += 2) {
            // Probes a grid of points 4 pixels apart across and 2 down. The break leaves only this
            // inner loop; the outer one stops because link_at.x() is no longer negative.
            for (int x = 0; x < label->width(); x += 4) {
                // Sent straight to the label, so the real mouse pointer neither moves nor matters.
                QMouseEvent move(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(label, &move);
                if (label->cursor().shape() == Qt::PointingHandCursor) {
                    link_at = QPoint(x, y);
                    break;
                }
            }
        }
        if (link_at.x() >= 0)
            QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, link_at);
        open_after_click = box->isVisible();
        // Ends the box so that show_about() can return.
        box->button(QMessageBox::Ok)->click();
    }});
    window.show_about();
    QCOMPARE(script.handled(), 1);
    QCOMPARE(opened_by_keyboard, 1);
    QVERIFY(open_after_keyboard);
    QVERIFY2(link_at.x() >= 0, "the link shows a pointing hand somewhere on the label");
    // One opening came from the keyboard, as checked above, so the second has to be the click.
    QCOMPARE(m_browser.opened, (QList<QUrl> {QUrl(Config::WEBSITE_URL), QUrl(Config::WEBSITE_URL)}));
    QVERIFY(open_after_click);
}

void TestHelpIcon::website_opens_in_browser()
{
    DocumentRenamerApp window;
    window.open_website(QStringLiteral("https://example.org/a?b=1"));
    // The query part must arrive unchanged.
    QCOMPARE(m_browser.opened, QList<QUrl> {QUrl(QStringLiteral("https://example.org/a?b=1"))});

    QAction* action = find_action(window, QStringLiteral("访问官网(&W)"));
    QVERIFY(action);
    action->trigger();
    // value(1) gives an empty QUrl when the action opened nothing, so the test fails without
    // reading past the end of the list.
    QCOMPARE(m_browser.opened.value(1), QUrl(Config::WEBSITE_URL));
    // Only https is redirected to m_browser; an address with another scheme would be handed to the
    // system.
    QVERIFY(QUrl(Config::WEBSITE_URL).scheme() == QStringLiteral("https"));
    QCOMPARE(QUrl(Config::WEBSITE_URL).path(), QStringLiteral("/title/"));
}

// Widgets need a full QApplication, so the main function without a GUI would not do here.
QTEST_MAIN(TestHelpIcon)
#include "test_help_icon.moc"
