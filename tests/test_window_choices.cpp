// What the window keeps for a person: the order of the list, the folder scan's reach, the choices
// remembered from one start to the next (a fresh profile starting as it always has), and a help
// text that names only what the window has.
#include "app/config.h"
#include "app/document_renamer_app.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/test_files.h"
#include "tests/support/window_choosers.h"
#include "worker/rename_thread.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(DocumentQueue::SortKey)

namespace {

// The texts of the entries of the output directory's history, as its menu shows them.
QStringList recent_dirs(DocumentRenamerApp& window)
{
    QMenu* menu = field<QToolButton>(window, "recent_output_btn")->menu();
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// What the program does when it ends the ordinary way.
void quit_as_the_program_does()
{
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
}

} // namespace

class TestWindowChoices : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void sorting_the_list_data();
    void sorting_the_list();
    void added_during_a_run_is_appended();
    void sub_folders_only_when_asked();
    void fresh_profile_and_remembered_choices();
    void help_names_what_the_window_has();

private:
    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestWindowChoices::init()
{
    m_settings = std::make_unique<QTemporaryDir>();
    qputenv("CORVANEL_SETTINGS_DIR", m_settings->path().toLocal8Bit());
}

void TestWindowChoices::sorting_the_list_data()
{
    QTest::addColumn<DocumentQueue::SortKey>("key");
    QTest::addColumn<QString>("menu_text");
    QTest::addColumn<QStringList>("expected"); // folder/name

    // Added as: b/t10.txt, a/T9.txt, c/报告10.docx, b/t1.pdf, a/t10.txt, c/报告2.docx. Whether Latin
    // names stand before Chinese ones is the collation's choice for the locale, so by name each
    // script's names are checked in their own order.
    QTest::newRow("by name, as Explorer sorts") << DocumentQueue::SortKey::Name << QStringLiteral("按名称")
                                                << QStringList({QStringLiteral("b/t1.pdf"),
                                                                QStringLiteral("a/T9.txt"),
                                                                QStringLiteral("a/t10.txt"),
                                                                QStringLiteral("b/t10.txt"),
                                                                QStringLiteral("c/报告2.docx"),
                                                                QStringLiteral("c/报告10.docx")});
    QTest::newRow("by type") << DocumentQueue::SortKey::Type << QStringLiteral("按类型")
                             << QStringList({QStringLiteral("c/报告2.docx"),
                                             QStringLiteral("c/报告10.docx"),
                                             QStringLiteral("b/t1.pdf"),
                                             QStringLiteral("a/T9.txt"),
                                             QStringLiteral("a/t10.txt"),
                                             QStringLiteral("b/t10.txt")});
    QTest::newRow("by folder") << DocumentQueue::SortKey::Folder << QStringLiteral("按所在文件夹")
                               << QStringList({QStringLiteral("a/T9.txt"),
                                               QStringLiteral("a/t10.txt"),
                                               QStringLiteral("b/t1.pdf"),
                                               QStringLiteral("b/t10.txt"),
                                               QStringLiteral("c/报告2.docx"),
                                               QStringLiteral("c/报告10.docx")});
    QTest::newRow("queue order") << DocumentQueue::SortKey::QueueOrder << QStringLiteral("按添加顺序")
                                 << QStringList({QStringLiteral("b/t10.txt"),
                                                 QStringLiteral("a/T9.txt"),
                                                 QStringLiteral("c/报告10.docx"),
                                                 QStringLiteral("b/t1.pdf"),
                                                 QStringLiteral("a/t10.txt"),
                                                 QStringLiteral("c/报告2.docx")});
}

void TestWindowChoices::sorting_the_list()
{
    QFETCH(DocumentQueue::SortKey, key);
    QFETCH(QString, menu_text);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("a")) && root.mkdir(QStringLiteral("b")) && root.mkdir(QStringLiteral("c")));
    QStringList added;
    for (const char* name : {"b/t10.txt", "a/T9.txt", "c/报告10.docx", "b/t1.pdf", "a/t10.txt", "c/报告2.docx"})
        added << write_test_file(root.filePath(QString::fromUtf8(name)), "x");
    DocumentRenamerApp window;
    // In queue order in a fresh profile, as they were added.
    QCOMPARE(window.sort_key(), DocumentQueue::SortKey::QueueOrder);
    add_files(window, added.mid(0, 3));
    add_files(window, added.mid(3));
    QCOMPARE(window.file_list(), added);

    // Sorted first by another order, so that queue order has something to give back.
    window.sort_list(key == DocumentQueue::SortKey::Name ? DocumentQueue::SortKey::Type : DocumentQueue::SortKey::Name);
    QAction* choice = nullptr;
    for (QAction* action : field<QToolButton>(window, "sort_btn")->menu()->actions()) {
        if (action->text() == menu_text)
            choice = action;
    }
    QVERIFY(choice);
    choice->trigger();
    QVERIFY(choice->isChecked());
    QCOMPARE(window.sort_key(), key);

    QStringList wanted;
    for (const QString& entry : expected)
        wanted << root.filePath(entry);
    if (key == DocumentQueue::SortKey::Name) {
        const auto chinese = [](const QString& path) { return path.contains(QStringLiteral("报告")); };
        QStringList latin_got;
        QStringList chinese_got;
        for (const QString& path : window.file_list())
            (chinese(path) ? chinese_got : latin_got) << path;
        QCOMPARE(latin_got, wanted.mid(0, 4));
        QCOMPARE(chinese_got, wanted.mid(4));
    } else {
        QCOMPARE(window.file_list(), wanted);
    }
    const QStringList rows = row_texts(window);
    for (int row = 0; row < rows.size(); ++row)
        QCOMPARE(rows.at(row),
                 QStringLiteral("%1. %2").arg(row + 1).arg(QFileInfo(window.file_list().at(row)).fileName()));

    // A document added later takes its place in the order chosen, which the next start keeps.
    const QString later = write_test_file(root.filePath(QStringLiteral("a/t2.txt")), "x");
    add_files(window, {later});
    if (key == DocumentQueue::SortKey::QueueOrder)
        QCOMPARE(window.file_list().last(), later);
    else if (key == DocumentQueue::SortKey::Name)
        QCOMPARE(window.file_list().indexOf(later),
                 window.file_list().indexOf(root.filePath(QStringLiteral("b/t1.pdf"))) + 1);
    DocumentRenamerApp next;
    QCOMPARE(next.sort_key(), key);
}

void TestWindowChoices::added_during_a_run_is_appended()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("out")));
    QStringList files;
    for (int i = 1; i <= 40; ++i)
        files << write_test_file(root.filePath(QStringLiteral("d%1.txt").arg(i)),
                                 QStringLiteral("标题%1\n").arg(i).toUtf8());
    DocumentRenamerApp window;
    window.sort_list(DocumentQueue::SortKey::Name);
    add_files(window, files);
    choose_output_dir(window, root.filePath(QStringLiteral("out")));

    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    // Would stand first by name; while the run goes on it is appended, as its rows are addressed
    // by position.
    const QString early = write_test_file(root.filePath(QStringLiteral("a.txt")), "甲\n");
    window.add_paths({early}); // as a drop adds it
    QCOMPARE(window.file_list().last(), early);
    QTRY_VERIFY_WITH_TIMEOUT(summary.appeared(), 30000);
    QVERIFY(window.rename_thread()->wait(10000));
    const QStringList rows = row_texts(window);
    const QRegularExpression outcome(QStringLiteral("^. \\[(\\d+)\\] (.+) -> "));
    for (const QString& row : rows) {
        const QRegularExpressionMatch match = outcome.match(row);
        if (match.hasMatch())
            QCOMPARE(match.captured(2), QFileInfo(window.file_list().at(match.captured(1).toInt() - 1)).fileName());
    }
    // The next addition puts the list in its order again.
    window.add_paths({early});
    QCOMPARE(window.file_list().first(), early);
}

void TestWindowChoices::sub_folders_only_when_asked()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("sub/deeper")));
    const QString top = write_test_file(root.filePath(QStringLiteral("top.txt")), "x");
    const QString inner = write_test_file(root.filePath(QStringLiteral("sub/inner.pdf")), "x");
    const QString deep = write_test_file(root.filePath(QStringLiteral("sub/deeper/deep.docx")), "x");
    write_test_file(root.filePath(QStringLiteral("sub/other.xlsx")), "x");
#ifndef Q_OS_WIN
    // A link back up would make the scan go round for ever.
    QVERIFY(QFile::link(dir.path(), root.filePath(QStringLiteral("sub/loop"))));
#endif

    DocumentRenamerApp window;
    auto* subfolders = field<QCheckBox>(window, "include_subfolders_cb");
    QCOMPARE(subfolders->text(), QStringLiteral("包含子文件夹"));
    QVERIFY(!subfolders->isChecked());
    add_folder(window, dir.path());
    QCOMPARE(window.file_list(), QStringList {top});

    subfolders->click();
    add_folder(window, dir.path());
    QCOMPARE(window.file_list().size(), 3);
    QCOMPARE(window.file_list().first(), top);
    QVERIFY(window.file_list().contains(inner) && window.file_list().contains(deep));
    // A folder's own documents come before those of its sub-folders.
    QVERIFY(window.file_list().indexOf(inner) < window.file_list().indexOf(deep));

    // Remembered, as the person left it.
    DocumentRenamerApp next;
    QVERIFY(field<QCheckBox>(next, "include_subfolders_cb")->isChecked());
}

namespace {

// The choices of how many documents are read at once, in the Options menu.
QList<QAction*> reading_counts(DocumentRenamerApp& window)
{
    auto* menu = window.findChild<QMenu*>(QStringLiteral("reading_processes_menu"));
    return menu ? menu->actions() : QList<QAction*>();
}

} // namespace

void TestWindowChoices::fresh_profile_and_remembered_choices()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("out1")) && root.mkdir(QStringLiteral("out2")));
    const QString out1 = root.filePath(QStringLiteral("out1"));
    const QString out2 = root.filePath(QStringLiteral("out2"));
    QSize left_size;
    {
        DocumentRenamerApp window;
        // A fresh profile starts as the window always has.
        QCOMPARE(window.output_dir(), Config::DEFAULT_OUTPUT_DIR);
        QVERIFY(field<QCheckBox>(window, "keep_original_cb")->isChecked());
        QVERIFY(!field<QCheckBox>(window, "include_subfolders_cb")->isChecked());
        QVERIFY(!window.ocr_toggle()->isChecked());
        QCOMPARE(recent_dirs(window), QStringList({QStringLiteral("（还没有选择过输出目录）")}));

        choose_output_dir(window, out1);
        choose_output_dir(window, out2);
        field<QCheckBox>(window, "keep_original_cb")->click();
        reading_counts(window).at(2)->trigger(); // "2 个"
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(700, 520);
        QTRY_COMPARE(window.size(), QSize(700, 520));
        left_size = window.size();
        quit_as_the_program_does();
    }
    {
        DocumentRenamerApp window;
        QCOMPARE(window.output_dir(), out2);
        QCOMPARE(field<QLabel>(window, "output_dir_label")->text(), QStringLiteral("输出目录: ") + out2);
        QVERIFY(!field<QCheckBox>(window, "keep_original_cb")->isChecked());
        QVERIFY(reading_counts(window).at(2)->isChecked());
        QCOMPARE(window.size(), left_size);
        // Newest first; picking one makes it the output directory again.
        QCOMPARE(recent_dirs(window), QStringList({out2, out1}));
        QMenu* menu = field<QToolButton>(window, "recent_output_btn")->menu();
        menu->actions().at(1)->trigger();
        QCOMPARE(window.output_dir(), out1);
        QCOMPARE(recent_dirs(window), QStringList({out1, out2}));
    }
    // A directory removed since is offered as gone, and the next start takes the default.
    QVERIFY(QDir(out1).removeRecursively());
    DocumentRenamerApp window;
    QCOMPARE(window.output_dir(), Config::DEFAULT_OUTPUT_DIR);
    QCOMPARE(recent_dirs(window), QStringList({out1 + QStringLiteral("（不存在）"), out2}));
}

void TestWindowChoices::help_names_what_the_window_has()
{
    DocumentRenamerApp window;
    QStringList controls;
    // A button that opens a menu says so with an arrow.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        controls << button->text().remove(QStringLiteral("▾")).trimmed();
    for (QAction* menu : window.menuBar()->actions()) {
        controls << menu->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
        for (QAction* action : menu->menu()->actions())
            controls << action->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    }
    // Every control the guide beside the usage text names in quotation marks is one the window has
    // ("_1" is a name).
    const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    for (auto match = quoted.globalMatch(Config::GUIDE_TEXT); match.hasNext();) {
        const QString named = match.next().captured(1);
        if (named != QStringLiteral("_1"))
            QVERIFY2(controls.contains(named), qPrintable(named));
    }

    // Every shortcut it lists works in the window.
    QList<QKeySequence> keys;
    for (QAction* action : window.findChildren<QAction*>())
        keys += action->shortcuts();
    for (QShortcut* shortcut : window.findChildren<QShortcut*>())
        keys << shortcut->key();
    const int from = Config::GUIDE_TEXT.indexOf(QStringLiteral("快捷键："));
    const int to = Config::GUIDE_TEXT.indexOf(QStringLiteral("\n\n"), from);
    QVERIFY(from > 0 && to > from);
    const QRegularExpression key(QStringLiteral("(?:Ctrl\\+(?:Shift\\+)?\\w+|F\\d+|Esc|Delete)"));
    int listed = 0;
    for (auto match = key.globalMatch(Config::GUIDE_TEXT.mid(from, to - from)); match.hasNext(); ++listed) {
        const QString text = match.next().captured(0);
        QVERIFY2(keys.contains(QKeySequence::fromString(text)), qPrintable(text));
    }
    QVERIFY(listed >= 10);
    QVERIFY(Config::GUIDE_TEXT.contains(Config::WEBSITE_URL));

    // The box shows it below the usage text, and fits a 1366×768 screen with a taskbar.
    QSize box_size;
    QString shown;
    QTimer::singleShot(0, &window, [&box_size, &shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        box_size = box->sizeHint();
        shown = box->text() + box->informativeText() + box->detailedText();
        box->accept();
    });
    window.show_help();
    QCOMPARE(shown, Config::HELP_TEXT + Config::GUIDE_POINTER + Config::GUIDE_TEXT);
    QVERIFY(Config::GUIDE_POINTER.contains(Config::WEBSITE_URL));
    QVERIFY(box_size.isValid());
    QVERIFY2(box_size.height() <= 728 - 40 && box_size.width() <= 1366,
             qPrintable(QStringLiteral("%1×%2").arg(box_size.width()).arg(box_size.height())));
}

QTEST_MAIN(TestWindowChoices)
#include "test_window_choices.moc"
