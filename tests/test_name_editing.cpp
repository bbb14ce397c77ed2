// Setting a document's name by hand, through the window with real files and real dialogs: the row
// predicts the name, the run names the document after it (cleaned and fitted like a line), the
// other rows stay as they were, and the name goes with its document out of the list.
#include "app/document_renamer_app.h"
#include "app/name_dialog.h"
#include "app/preview_controller.h"
#include "app/preview_rows.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/preview_rows_access.h"
#include "tests/support/test_files.h"
#include "tests/support/window_choosers.h"
#include "worker/batch_preview.h"
#include "worker/rename_thread.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A file that cannot be opened gives a marker text, not an empty array, so it cannot pass for an
// empty document in a comparison.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs one batch through the window and returns its records. If the summary box does not appear
// within 60 seconds the list is empty, which the callers turn into a failure by comparing its
// size.
QList<RenameResult> run_to_end(DocumentRenamerApp& window)
{
    // Without keep_original_cb ticked, a second helper is there to answer Yes. It has to exist
    // before start_rename, because a modal box opened inside that call would hold it, and the
    // pointer keeps it alive until this function returns.
    std::unique_ptr<DialogHelper> confirm;
    if (!window.findChild<QCheckBox*>(QStringLiteral("keep_original_cb"))->isChecked())
        confirm = std::make_unique<DialogHelper>(QMessageBox::Yes);
    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    if (!QTest::qWaitFor([&] { return summary.appeared(); }, 60000))
        return {};
    // The thread gets up to 10 seconds to finish, so that it is not still at work when the records
    // are read or when the caller destroys the window.
    window.rename_thread()->wait(10000);
    return window.results();
}

// How the editor is asked for.
enum class Open { ByCall, ByF2, ByDoubleClick };

// Opens the editor of a row in one of three ways. The editor is modal, so whoever expects one
// makes a NameEditorAnswer before calling this; once the call is back, the answer can be checked.
// The result of edit_name is dropped here, and tests that need it call edit_name themselves.
void open_editor(DocumentRenamerApp& window, int row, Open how)
{
    QListWidget* rows = rows_of(window);
    switch (how) {
    case Open::ByCall:
        window.edit_name(row);
        return;
    case Open::ByF2:
        // The key press carries no row of its own: the row has to be made current first, and the
        // key is sent to the list that has the focus.
        rows->setFocus();
        rows->setCurrentRow(row);
        QTest::keyClick(rows, Qt::Key_F2);
        return;
    case Open::ByDoubleClick: {
        // The middle of the row, away from its tick box; a view takes a double-click only after a press.
        const QPoint middle = rows->visualItemRect(rows->item(row)).center();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, middle);
        QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, middle);
        return;
    }
    }
}

// Answers the next name editor from inside its own event loop: types `text` and accepts, or
// presses Esc; or, made with refuse(), turns away any editor and records that one appeared.
// Fails the running test on destruction if an editor was expected and none appeared.
class NameEditorAnswer
{
public:
    // Accept picks or types the text and presses OK. Escape also puts the text in before it
    // presses Esc, so a test can show that typed text is dropped. Refuse is the one answer for
    // which a missing editor is no failure.
    enum class Answer { Accept, Escape, Refuse };

    // The default arguments are evaluated where the constructor is called, so a failure reported
    // by the destructor points at the line of the test that made the object.
    explicit NameEditorAnswer(const QString& text,
                              Answer answer = Answer::Accept,
                              const char* file = __builtin_FILE(),
                              int line = __builtin_LINE())
        : m_text(text)
        , m_answer(answer)
        , m_file(file)
        , m_line(line)
    {
        m_timer.setInterval(10);
        // The timer fires in whichever event loop is running, the modal editor's included, which
        // is how poll gets its turn while edit_name has not yet returned. With the timer as
        // context object the connection ends together with it, so the captured pointer is not used
        // after destruction.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start();
    }
    static std::unique_ptr<NameEditorAnswer> refuse(const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        // The caller's place is handed on explicitly: left to the constructor's defaults, it would
        // be a line inside make_unique.
        return std::make_unique<NameEditorAnswer>(QString(), Answer::Refuse, file, line);
    }
    ~NameEditorAnswer()
    {
        m_timer.stop();
        // A test that has already failed is not failed again, since the missing editor may only
        // follow from the first failure. qFail records the failure but does not leave the test
        // function.
        if (!QTest::currentTestFailed() && m_answer != Answer::Refuse && !m_appeared)
            QTest::qFail("no name editor appeared", m_file, m_line);
    }
    // The timer's connection holds the address of this object, so it has to stay where it was
    // built; refuse() therefore returns a pointer to it.
    NameEditorAnswer(const NameEditorAnswer&) = delete;
    NameEditorAnswer& operator=(const NameEditorAnswer&) = delete;

    bool appeared() const { return m_appeared; }
    const QString& prefilled() const { return m_prefilled; }
    const QStringList& offered() const { return m_offered; }

private:
    void poll()
    {
        // Another modal window, or an editor not yet visible, is left alone, and the next tick 10
        // ms later looks again.
        auto* dialog = qobject_cast<NameDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the editor is answered, so that one object answers one editor and no
        // further tick comes in while the clicks and keys below are handled.
        m_timer.stop();
        m_appeared = true;
        auto* box = dialog->findChild<QComboBox*>(QStringLiteral("name_box"));
        // The text and the items are recorded before the answer below changes the box; afterwards
        // the prefilled name would be lost.
        m_prefilled = box->currentText();
        for (int i = 0; i < box->count(); ++i)
            m_offered << box->itemText(i);
        switch (m_answer) {
        case Answer::Refuse:
            dialog->reject();
            return;
        case Answer::Escape:
            box->setEditText(m_text);
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        case Answer::Accept: {
            // MatchFixedString alone ignores case; together with MatchCaseSensitive an item has to
            // equal the text exactly. With 标题甲 in the list, the text 标题甲 is picked by its index,
            // while 新名 gives -1 and is typed in.
            const int item = box->findText(m_text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
            if (item >= 0)
                box->setCurrentIndex(item); // picked from the list
            else
                box->setEditText(m_text);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return;
        }
        }
    }

    QString m_text;
    Answer m_answer;
    // Kept as a bare pointer, which is enough because __builtin_FILE gives a string that lives as
    // long as the program.
    const char* m_file;
    int m_line;
    QTimer m_timer;
    bool m_appeared = false;
    QString m_prefilled;
    QStringList m_offered;
};

// Two documents, a source folder and an output folder holding one taken name.
struct Folders
{
    // The folder is removed from disk with this object. The tests declare their Folders before the
    // window, so the window is destroyed first and the files outlive it.
    QTemporaryDir dir;
    QString out;
    QStringList files;

    Folders()
    {
        const QDir root(dir.path());
        root.mkdir(QStringLiteral("src"));
        root.mkdir(QStringLiteral("out"));
        out = root.filePath(QStringLiteral("out"));
        // The order matters: files.at(0) becomes row 0 and files.at(1) row 1. The first line of
        // each text is the name expected for it when none is set by hand.
        files << write_test_file(root.filePath(QStringLiteral("src/a.txt")), "标题甲\n正文")
              << write_test_file(root.filePath(QStringLiteral("src/b.txt")), "标题乙\n正文");
        // Takes a name in the output folder: a document named 已有 by hand has to come out as
        // 已有_1.txt, and the different content here shows whether this file was left as it was.
        write_test_file(root.filePath(QStringLiteral("out/已有.txt")), "别的");
    }
};

// Leaves the window active, with both documents listed and the output folder chosen. It does not
// wait for the predictions, which arrive later; the tests wait for them with QTRY checks.
void open_window(DocumentRenamerApp& window, const Folders& folders)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    add_files(window, folders.files);
    choose_output_dir(window, folders.out);
    // Keys and clicks go to the active window; a closed chooser need not hand activation back.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

} // namespace

// QFETCH and addColumn need Open as a metatype. The macro specialises a Qt template and has to
// stand in the global namespace, which is why the unnamed namespace is closed before it and opened
// again after it.
Q_DECLARE_METATYPE(Open)

namespace {

// The row texts for the two documents of Folders when they are to be copied under their own first
// lines. A return to these texts is how the tests see that a name set by hand is gone.
const QString PLAIN_A = QStringLiteral("→ 标题甲.txt（复制）");
const QString PLAIN_B = QStringLiteral("→ 标题乙.txt（复制）");

} // namespace

// The window tests set a name through the real editor, wait for the preview to follow, and then
// run the batch, edit again or take the document out of the list. NameEditorAnswer objects are
// made before the call that opens the editor, because that call returns after the editor has
// closed. named_document_is_still_opened needs no window and asks BatchPreview directly.
class TestNameEditing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void name_set_on_one_row_data();
    void name_set_on_one_row();
    void editing_again_data();
    void editing_again();
    void name_goes_with_its_document_data();
    void name_goes_with_its_document();
    void editor_offers_the_titles_found_data();
    void editor_offers_the_titles_found();
    void editing_refused_while_running_data();
    void editing_refused_while_running();
    void named_document_is_still_opened_data();
    void named_document_is_still_opened();

private:
    // A member, so that the folder exists for as long as the tests run and is removed with the
    // test object.
    QTemporaryDir m_settings;
};

void TestNameEditing::initTestCase()
{
    // The title mode is remembered: these tests' choices must not reach other tests' windows.
    QVERIFY(m_settings.isValid());
    // initTestCase runs before the first test function, so the variable is in place before any of
    // these windows is built.
    qputenv("CORVANEL_SETTINGS_DIR", m_settings.path().toLocal8Bit());
}

void TestNameEditing::name_set_on_one_row_data()
{
    QTest::addColumn<Open>("how");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("new_name");
    QTest::newRow("a slash, by F2") << Open::ByF2 << QStringLiteral("新/名") << QStringLiteral("新_名.txt");
    QTest::newRow("a taken name, by double-click")
        << Open::ByDoubleClick << QStringLiteral("已有") << QStringLiteral("已有_1.txt");
    // %1 is also QString's own placeholder: a message put together with a further arg() call would
    // replace it, so this name shows whether such text comes through unchanged.
    QTest::newRow("a percent sign, by call") << Open::ByCall << QStringLiteral("100%1") << QStringLiteral("100%1.txt");
}

void TestNameEditing::name_set_on_one_row()
{
    QFETCH(Open, how);
    QFETCH(QString, typed);
    QFETCH(QString, new_name);
    Folders folders;
    DocumentRenamerApp window;
    open_window(window, folders);
    // The first preview has to be finished before the editor opens, since the prefilled name and
    // the offered titles checked below come from what it found.
    QTRY_COMPARE(predicted_texts(window), QStringList({PLAIN_A, PLAIN_B}));

    {
        // The inner block ends the answer's life as soon as the editor is done: a missing editor
        // is reported at this point, and the timer cannot answer a later one.
        NameEditorAnswer answer(typed);
        open_editor(window, 0, how);
        QVERIFY(answer.appeared());
        QCOMPARE(answer.prefilled(), QStringLiteral("标题甲"));
        QCOMPARE(answer.offered(), QStringList {QStringLiteral("标题甲")});
    }
    // One arg() call does not scan the text it inserts, so a name of 100%1 stays whole here.
    const QString shown = QStringLiteral("→ %1（复制，已手动命名）").arg(new_name);
    QTRY_COMPARE(predicted_texts(window), QStringList({shown, PLAIN_B}));
    // The tooltip quotes the name as it was typed, 新/名 with its slash, while the row shows the
    // cleaned 新_名.txt.
    QVERIFY(rows_of(window)
                ->item(0)
                ->data(preview_rows::ToolTipRole)
                .toString()
                .startsWith(QStringLiteral("名称由你设定: ") + typed + QLatin1Char('\n')));
    QVERIFY(rows_of(window)->item(1)->data(preview_rows::ToolTipRole).toString().startsWith(QStringLiteral("首行: ")));
    // Taken before the run, so that the loop below can hold what was predicted for both rows
    // against what the run then recorded.
    const QList<Prediction> predictions = window.findChild<PreviewController*>()->predictions();
    QCOMPARE(predictions.size(), 2);

    const QList<RenameResult> results = run_to_end(window);
    QCOMPARE(results.size(), 2);
    QCOMPARE(results.at(0).new_name, new_name);
    // For a name set by hand first_line carries the typed text, before cleaning and without an
    // extension; new_name carries the outcome.
    QCOMPARE(results.at(0).first_line, typed);
    QVERIFY(results.at(0).name_set_by_user);
    QVERIFY(!results.at(0).title_source);
    QCOMPARE(results.at(1).new_name, QStringLiteral("标题乙.txt"));
    QCOMPARE(results.at(1).first_line, QStringLiteral("标题乙"));
    QVERIFY(!results.at(1).name_set_by_user);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(predictions.at(i).step.record.new_name, results.at(i).new_name);
        QCOMPARE(predictions.at(i).step.record.name_set_by_user, results.at(i).name_set_by_user);
    }
    // The run copies, so the source is still in place and its bytes can be compared with those of
    // the copy.
    QCOMPARE(read_file(QDir(folders.out).filePath(new_name)), read_file(folders.files.at(0)));
    QCOMPARE(read_file(QDir(folders.out).filePath(QStringLiteral("已有.txt"))), QByteArray("别的"));
}

void TestNameEditing::editing_again_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("shown"); // row 0 afterwards
    // Accepting empty or blank text takes the hand-set name away, and the row goes back to the
    // name from the first line.
    QTest::newRow("empty clears") << QString() << false << PLAIN_A;
    QTest::newRow("blank clears") << QStringLiteral("  ") << false << PLAIN_A;
    QTest::newRow("another name") << QStringLiteral("别名") << false
                                  << QStringLiteral("→ 别名.txt（复制，已手动命名）");
    QTest::newRow("Esc keeps the name") << QStringLiteral("别名") << true
                                        << QStringLiteral("→ 新名.txt（复制，已手动命名）");
}

void TestNameEditing::editing_again()
{
    QFETCH(QString, typed);
    QFETCH(bool, escape);
    QFETCH(QString, shown);
    Folders folders;
    DocumentRenamerApp window;
    open_window(window, folders);
    QTRY_COMPARE(predicted_texts(window), QStringList({PLAIN_A, PLAIN_B}));
    {
        NameEditorAnswer answer(QStringLiteral("新名"));
        window.edit_name(0);
    }
    QTRY_COMPARE(predicted_texts(window), QStringList({QStringLiteral("→ 新名.txt（复制，已手动命名）"), PLAIN_B}));
    {
        NameEditorAnswer answer(typed, escape ? NameEditorAnswer::Answer::Escape : NameEditorAnswer::Answer::Accept);
        // True is expected in the Esc row too: the result says that an editor was opened, not that
        // the name changed.
        QVERIFY(window.edit_name(0));
        // The name given, and the line it replaced still offered.
        QCOMPARE(answer.prefilled(), QStringLiteral("新名"));
        QCOMPARE(answer.offered(), QStringList {QStringLiteral("标题甲")});
    }
    QTRY_COMPARE(predicted_texts(window), QStringList({shown, PLAIN_B}));
    // The preview under way is the one of the names as they now stand.
    QHash<QString, QString> names;
    // Only a name still in force belongs in the map. The two clearing rows leave it empty, another
    // name gives 别名, and Esc leaves the 新名 set before.
    if (shown != PLAIN_A)
        names.insert(folders.files.at(0), escape ? QStringLiteral("新名") : typed);
    // In the Esc row the expected text is on screen before and after, so the text alone cannot
    // show that the preview has settled. This waits until it is complete for exactly these inputs,
    // and the text is then compared once more.
    QTRY_VERIFY(window.findChild<PreviewController*>()->complete_for(
        {window.file_list(), folders.out, TransferMode::Copy, false, TitleMode::FirstLine, names}));
    QCOMPARE(predicted_texts(window), QStringList({shown, PLAIN_B}));
}

void TestNameEditing::name_goes_with_its_document_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("after"); // the predictions once the document is back in the list
    // The document is added again at the end of the list, so the other one now comes first.
    QTest::newRow("row removed") << QStringLiteral("remove") << QStringList({PLAIN_B, PLAIN_A});
    QTest::newRow("list cleared") << QStringLiteral("clear") << QStringList({PLAIN_A, PLAIN_B});
    // The first document was copied as 新名.txt, so 标题甲.txt is still free. The second left 标题乙.txt
    // in the output folder, so its next copy would be 标题乙_1.txt, with a note that an identical
    // copy exists.
    QTest::newRow("copied by a run") << QStringLiteral("copy")
                                     << QStringList({PLAIN_A, QStringLiteral("→ 标题乙_1.txt（复制，已有相同副本）")});
    // After the move the first document is called 新名.txt, so its first line now asks for a rename;
    // the second already bears the name of its first line.
    QTest::newRow("moved by a run") << QStringLiteral(
        "move") << QStringList({QStringLiteral("→ 标题甲.txt（重命名）"), QStringLiteral("不变（文件名已相同）")});
}

void TestNameEditing::name_goes_with_its_document()
{
    QFETCH(QString, how);
    QFETCH(QStringList, after);
    Folders folders;
    DocumentRenamerApp window;
    open_window(window, folders);
    // Unticked for the move row alone. run_to_end reads the same box to decide whether a
    // confirmation has to be answered.
    window.findChild<QCheckBox*>(QStringLiteral("keep_original_cb"))->setChecked(how != QStringLiteral("move"));
    {
        NameEditorAnswer answer(QStringLiteral("新名"));
        window.edit_name(0);
    }
    // The hand-set name has to be seen first, or its absence at the end would prove nothing.
    // value(0) gives an empty string while there is no row, so polling early does no harm.
    QTRY_VERIFY(predicted_texts(window).value(0).contains(QStringLiteral("已手动命名")));

    if (how == QStringLiteral("remove")) {
        // The deletion goes by the tick, not by the current row. The helper below is made before
        // the call because the question is asked from inside it.
        rows_of(window)->item(0)->setCheckState(Qt::Checked);
        {
            DialogHelper confirm(QMessageBox::Yes);
            window.delete_selected_file();
        }
        QCOMPARE(window.file_list(), QStringList {folders.files.at(1)});
        // The same path comes back: had the list kept the name for it, the prediction would show
        // 新名 again.
        add_files(window, {folders.files.at(0)});
    } else if (how == QStringLiteral("clear")) {
        window.clear_file_list();
        add_files(window, folders.files);
    } else {
        const QList<RenameResult> results = run_to_end(window);
        QCOMPARE(results.size(), 2);
        // Proves that the run used the name, so the plain prediction checked next means it was
        // dropped afterwards.
        QCOMPARE(results.at(0).new_name, QStringLiteral("新名.txt"));
    }
    QTRY_COMPARE(predicted_texts(window), after);
}

void TestNameEditing::editor_offers_the_titles_found_data()
{
    QTest::addColumn<bool>("smart");
    QTest::addColumn<QString>("prefilled");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("before"); // the row's prediction before the name is set
    QTest::addColumn<QByteArray>("content");
    const QString notice = QStringLiteral("关于开展夏季爱国卫生运动的通知");
    const QString mark = QStringLiteral("秘密★启用前");
    const QByteArray marked = "秘密★启用前\n\n2026年4月7日\n关于开展夏季爱国卫生运动的通知\n正文";
    // The notice stands on the fourth line of the text, yet title mode prefills it and offers it
    // ahead of the first line. First-line mode, in the next row, offers the first line alone for
    // the same content.
    QTest::newRow("title mode") << true << notice << QStringList({notice, mark})
                                << QStringLiteral("→ %1.txt（复制，首行）").arg(notice) << marked;
    QTest::newRow("first-line mode") << false << mark << QStringList({mark})
                                     << QStringLiteral("→ %1.txt（复制）").arg(mark) << marked;
    // Nothing reads as a title: no name, but the first line is there to take.
    const QString memo = QStringLiteral("明天上午九点开会，请大家准时参加。");
    QTest::newRow("title mode, no title")
        << true << QString() << QStringList({memo}) << QStringLiteral("跳过（首行为空或无法读取：没有像标题的文字）")
        << (memo + QStringLiteral("\n地点在三楼会议室。")).toUtf8();
}

void TestNameEditing::editor_offers_the_titles_found()
{
    QFETCH(bool, smart);
    QFETCH(QString, prefilled);
    QFETCH(QStringList, offered);
    QFETCH(QString, before);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString document = write_test_file(dir.filePath(QStringLiteral("a.txt")), content);
    DocumentRenamerApp window;
    window.smart_title_toggle()->setChecked(smart);
    add_files(window, {document});
    choose_output_dir(window, dir.filePath(QStringLiteral("out")));
    QTRY_COMPARE(predicted_texts(window), QStringList {before});

    // The last title offered is picked from the list.
    {
        // In title mode the last entry is the first line and not the prefilled notice, so a
        // different choice is really made. With a single entry, last and first are the same.
        NameEditorAnswer answer(offered.last());
        QVERIFY(window.edit_name(0));
        QCOMPARE(answer.prefilled(), prefilled);
        QCOMPARE(answer.offered(), offered);
    }
    // A name the person set says so, and not where a title came from.
    QTRY_COMPARE(predicted_texts(window),
                 QStringList {QStringLiteral("→ %1.txt（复制，已手动命名）").arg(offered.last())});
    const QList<Prediction> predictions = window.findChild<PreviewController*>()->predictions();
    QCOMPARE(predictions.size(), 1);
    QVERIFY(!predictions.first().step.record.title_source);
    QVERIFY(predictions.first().step.record.name_set_by_user);

    // Edited again, the titles found are still there to go back to.
    {
        NameEditorAnswer answer(offered.first());
        QVERIFY(window.edit_name(0));
        // The box now starts from the name set a moment ago, while the offered list keeps its
        // entries and their order: setting a name does not replace what was found in the document.
        QCOMPARE(answer.prefilled(), offered.last());
        QCOMPARE(answer.offered(), offered);
    }
    // Going back to a title found in the document still counts as a name set by hand, even where
    // the preview had chosen that title by itself.
    QTRY_COMPARE(predicted_texts(window),
                 QStringList {QStringLiteral("→ %1.txt（复制，已手动命名）").arg(offered.first())});
}

void TestNameEditing::editing_refused_while_running_data()
{
    QTest::addColumn<Open>("how");
    QTest::newRow("by call") << Open::ByCall;
    QTest::newRow("by F2") << Open::ByF2;
    QTest::newRow("by double-click") << Open::ByDoubleClick;
}

void TestNameEditing::editing_refused_while_running()
{
    QFETCH(Open, how);
    constexpr int documents = 2000; // enough that a loaded machine cannot finish before the checks
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    // The number goes into the first line as well as the file name, so the 2000 documents ask for
    // 2000 different names.
    for (int i = 1; i <= documents; ++i)
        write_test_file(root.filePath(QStringLiteral("src/d%1.txt").arg(i)),
                        QStringLiteral("标题%1\n").arg(i).toUtf8());
    DocumentRenamerApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    add_folder(window, root.filePath(QStringLiteral("src")));
    choose_output_dir(window, root.filePath(QStringLiteral("out")));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* start_btn = window.findChild<QPushButton*>(QStringLiteral("start_btn"));

    DialogHelper summary(QMessageBox::Ok);
    window.start_rename();
    {
        // The guard makes a wrongly opened editor harmless to the test: it is rejected and
        // recorded, where otherwise edit_name would wait for an answer that nobody gives.
        const std::unique_ptr<NameEditorAnswer> guard = NameEditorAnswer::refuse();
        if (how == Open::ByCall)
            QVERIFY(!window.edit_name(0));
        else
            open_editor(window, 0, how);
        QVERIFY(!guard->appeared());
    }
    // Looked at after the attempts: a start button still disabled now means that the run was going
    // on during all of them.
    QVERIFY2(!start_btn->isEnabled(), "the run ended before the checks: they proved nothing");
    window.stop_rename();
    QTRY_VERIFY_WITH_TIMEOUT(summary.appeared(), 60000);
    window.rename_thread()->wait(10000);
    // A stopped run may leave fewer than 2000 records; those present must not carry a name set by
    // hand.
    for (const RenameResult& result : window.results())
        QVERIFY(!result.name_set_by_user);

    // Between runs again, the editor opens.
    NameEditorAnswer answer(QStringLiteral("新名"));
    QVERIFY(window.edit_name(0));
}

void TestNameEditing::named_document_is_still_opened_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<RenameStatus>("status");
    QTest::newRow("gone") << QStringLiteral("gone") << rename_status::SKIPPED;
    QTest::newRow("a folder") << QStringLiteral("folder") << rename_status::FAILED;
    QTest::newRow("a document") << QStringLiteral("document") << rename_status::SUCCESS;
}

// The name needs no reader, but the document is opened as a regular file as ever: what it cannot
// be opened as gets the record it gets without a name.
void TestNameEditing::named_document_is_still_opened()
{
    QFETCH(QString, what);
    QFETCH(RenameStatus, status);
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("out")));
    const QString path = root.filePath(QStringLiteral("d.txt"));
    // Nothing is created for the gone row, so the path leads nowhere; in the folder row a
    // directory bears the document's name.
    if (what == QStringLiteral("folder"))
        QVERIFY(root.mkdir(QStringLiteral("d.txt")));
    else if (what == QStringLiteral("document"))
        write_test_file(path, "首行\n");
    // The pass without a name is the reference: setting one may change new_name, but the status
    // has to be the same in both.
    for (const bool named : {false, true}) {
        BatchPreview preview({path}, root.filePath(QStringLiteral("out")), TransferMode::Copy);
        if (named)
            preview.set_names({{path, QStringLiteral("新名")}});
        const RenameResult record = preview.next().step.record;
        QCOMPARE(record.status, status);
        if (status == rename_status::SUCCESS)
            QCOMPARE(record.new_name, named ? QStringLiteral("新名.txt") : QStringLiteral("首行.txt"));
        // A name set for a document that is skipped or failed is not reported as set by the user;
        // the flag goes with a name that was actually given.
        QCOMPARE(record.name_set_by_user, named && status == rename_status::SUCCESS);
    }
}

QTEST_MAIN(TestNameEditing)
#include "test_name_editing.moc"
