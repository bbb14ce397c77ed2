// Files and folders dropped on the main window: queued as the choosers queue them, with what was
// left out counted in the status bar.
#include "app/document_renamer_app.h"
#include "app/drop_import.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/test_files.h"
#include "worker/rename_thread.h"

#include <QDir>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the target answered to the two events of one drag; drop_on fills every field, so a refused
// drag shows as entered and dropped both false.
struct DropOutcome
{
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// What a file manager's drag and drop sends: an enter, then the drop, offering a move (as a drag
// within one drive does on Windows) or a copy.
DropOutcome drop_on(QWidget* target, const QList<QUrl>& urls, Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint centre = target->rect().center();
    DropOutcome outcome;
    // Order matters: QApplication offers an enter to the target and then to its parents until an
    // enabled widget that accepts drops takes it, and the drop that follows goes to that taker.
    // Both events start out ignored, so isAccepted() is true only when a handler said so.
    QDragEnterEvent enter(centre, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &enter);
    outcome.entered = enter.isAccepted();
    QDropEvent drop(centre, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    // The proposed action is preset to the move, so a copy read back afterwards can only be the
    // handler's own choice.
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &drop);
    outcome.dropped = drop.isAccepted();
    outcome.action = drop.dropAction();
    return outcome;
}

QList<QUrl> local(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// The literals are UTF-8 bytes. The result is a real QStringList because QFETCH needs the exact
// type the column was declared with.
QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* name : list)
        result << QString::fromUtf8(name);
    return result;
}

// Looks the list up by object name; findChild gives null when no child has it, and the callers use
// the result unchecked.
QListWidget* list_of(DocumentRenamerApp& window)
{
    return window.findChild<QListWidget*>(QStringLiteral("file_list_widget"));
}

} // namespace

// Qt Test runs init() before each test function and before each row of drops(), so every case
// starts with a new scratch folder and builds its own window.
class TestDropImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void drops_data();
    void drops();
    void folder_as_the_folder_chooser_adds_it();
    void refused_while_the_file_button_is_disabled();
    void refused_when_only_a_move_is_offered();
    void taken_during_a_run_for_the_next_one();

private:
    // Assigning a new folder in init() destroys the previous one, which deletes its files from
    // disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
};

void TestDropImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    for (const char* name : {"a.txt", "b.PDF", "c.docx", "sheet.xlsx", "photo.png"})
        write_test_file(path(QString::fromUtf8(name)), "标题\n");
    // Holds a single document, which is why the row that drops the folder expects a count of 1.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    write_test_file(path(QStringLiteral("folder/d.txt")), "标题\n");
}

void TestDropImport::drops_data()
{
    QTest::addColumn<bool>("on_list"); // on the list's rows, or on the window's left panel
    QTest::addColumn<QStringList>("listed_before");
    QTest::addColumn<QStringList>("dropped"); // names in the scratch folder; "http:" a web address
    QTest::addColumn<QStringList>("listed_after");
    QTest::addColumn<QString>("status");

    QTest::newRow("files on the list") << true << QStringList() << names({"a.txt", "b.PDF", "c.docx"})
                                       << names({"a.txt", "b.PDF", "c.docx"}) << QStringLiteral("已添加 3 个文件");
    // Dropped out of alphabetical order on purpose: the list must keep the order of the drop,
    // c.docx before a.txt.
    QTest::newRow("files anywhere") << false << QStringList() << names({"c.docx", "a.txt"})
                                    << names({"c.docx", "a.txt"}) << QStringLiteral("已添加 2 个文件");
    QTest::newRow("a folder") << true << QStringList() << names({"folder"}) << names({"folder/d.txt"})
                              << QStringLiteral("已添加 1 个文件");
    // The spreadsheet, the picture and the web address make 3. The expected message gives that
    // count alone, although a.txt was added in the same drop.
    QTest::newRow("unsupported files counted")
        << true << QStringList() << names({"sheet.xlsx", "a.txt", "photo.png", "http:"}) << names({"a.txt"})
        << QStringLiteral("已忽略 3 个不支持的文件");
    QTest::newRow("nothing supported") << true << names({"a.txt"}) << names({"sheet.xlsx"}) << names({"a.txt"})
                                       << QStringLiteral("已忽略 1 个不支持的文件");
    // Of three dropped names, a.txt is already listed and b.PDF comes twice, so one file is added
    // and duplicates do not count as unsupported.
    QTest::newRow("duplicates") << true << names({"a.txt"}) << names({"b.PDF", "a.txt", "b.PDF"})
                                << names({"a.txt", "b.PDF"}) << QStringLiteral("已添加 1 个文件");
    // With nothing added and nothing unsupported, neither count is shown and the bar reads as
    // ready.
    QTest::newRow("only duplicates") << true << names({"a.txt"}) << names({"a.txt"}) << names({"a.txt"})
                                     << QStringLiteral("就绪");
}

void TestDropImport::drops()
{
    QFETCH(bool, on_list);
    QFETCH(QStringList, listed_before);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, listed_after);
    QFETCH(QString, status);

    DocumentRenamerApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (!listed_before.isEmpty()) {
        QStringList paths;
        for (const QString& name : listed_before)
            paths << path(name);
        DialogHelper chooser(paths);
        window.select_files();
    }
    QList<QUrl> urls;
    // The web address ends in .txt but names no local file, so its ending alone must not get it
    // queued.
    for (const QString& name : dropped)
        urls << (name == QLatin1String("http:") ? QUrl(QStringLiteral("https://example.com/a.txt"))
                                                : QUrl::fromLocalFile(path(name)));

    // A list widget receives drags on its viewport, not on its frame. The other target is the
    // panel that holds the file button.
    QWidget* target = on_list ? list_of(window)->viewport()
                              : window.findChild<QPushButton*>(QStringLiteral("select_files_btn"))->parentWidget();
    const DropOutcome outcome = drop_on(target, urls);
    QVERIFY(outcome.entered);
    QVERIFY(outcome.dropped);
    // Never a move: the program the files come from must not delete them afterwards.
    QCOMPARE(outcome.action, Qt::CopyAction);

    QStringList expected;
    for (const QString& name : listed_after)
        expected << path(name);
    QCOMPARE(window.file_list(), expected);
    // The paths the window keeps and the rows it shows must agree in number.
    QCOMPARE(list_of(window)->count(), expected.size());
    QCOMPARE(window.statusBar()->currentMessage(), status);
}

void TestDropImport::folder_as_the_folder_chooser_adds_it()
{
    // The fixture of the folder chooser's own test: two documents, in the listing's order.
    const QString folder = path(QStringLiteral("mixed"));
    // Also creates the folder itself, so it precedes the writes below. Here d.doc is a directory
    // with a document's ending, and e.txt lies one level down inside it.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/d.doc")));
    for (const char* name : {"A.PDF", "b.Docx", "c.xlsx", ".txt", "d.doc/e.txt"})
        write_test_file(QDir(folder).filePath(QString::fromUtf8(name)), "x");

    DocumentRenamerApp chosen;
    {
        DialogHelper chooser(QStringList {folder});
        chosen.select_folder();
    }
    // Without this, two empty lists would compare equal below and prove nothing.
    QCOMPARE(chosen.file_list().size(), 2);

    DocumentRenamerApp dropped;
    QVERIFY(drop_on(list_of(dropped)->viewport(), local({folder})).dropped);
    QCOMPARE(dropped.file_list(), chosen.file_list());
}

void TestDropImport::refused_while_the_file_button_is_disabled()
{
    DocumentRenamerApp window;
    // Disabled by hand, with no run going on, so the button's state alone must be enough to refuse
    // the drop.
    window.findChild<QPushButton*>(QStringLiteral("select_files_btn"))->setEnabled(false);
    const DropOutcome outcome = drop_on(list_of(window)->viewport(), local({path(QStringLiteral("a.txt"))}));
    QVERIFY(!outcome.entered);
    QVERIFY(!outcome.dropped);
    QVERIFY(window.file_list().isEmpty());
}

void TestDropImport::refused_when_only_a_move_is_offered()
{
    DocumentRenamerApp window;
    const DropOutcome outcome
        = drop_on(list_of(window)->viewport(), local({path(QStringLiteral("a.txt"))}), Qt::MoveAction);
    QVERIFY(!outcome.entered);
    QVERIFY(!outcome.dropped);
    QVERIFY(window.file_list().isEmpty());
}

void TestDropImport::taken_during_a_run_for_the_next_one()
{
    DocumentRenamerApp window;
    {
        DialogHelper chooser(QStringList {path(QStringLiteral("a.txt"))});
        window.select_files();
    }
    {
        DialogHelper chooser(QStringList {m_dir->path()});
        window.select_output_dir();
    }
    // a.txt lies in the output directory: it is renamed in place, once the question is answered.
    DialogHelper in_place(QMessageBox::Yes);
    // Both helpers must exist before start_rename() and live until the summary has come, so they
    // are not scoped like the choosers above.
    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    // The list is disabled during a run; the drop reaches the window through it all the same.
    QVERIFY(!list_of(window)->isEnabled());
    QVERIFY(drop_on(list_of(window)->viewport(), local({path(QStringLiteral("c.docx"))})).dropped);
    QCOMPARE(window.file_list(), QStringList({path(QStringLiteral("a.txt")), path(QStringLiteral("c.docx"))}));

    // Keeps the event loop turning while it waits, so the worker's signals and the summary can get
    // through.
    QTRY_VERIFY_WITH_TIMEOUT(summary.appeared(), 30000);
    // The thread must have ended before the results are read and the window is destroyed. One
    // result is expected although the list now holds two files.
    QVERIFY(window.rename_thread()->wait(10000));
    // The running batch kept its own copy of the list.
    QCOMPARE(window.results().size(), 1);
}

// The variant that creates a QApplication, which widgets and drag events need.
QTEST_MAIN(TestDropImport)
#include "test_drop_import.moc"
