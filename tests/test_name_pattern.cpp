// Names formed by a pattern, and the replacement of the characters Windows forbids.
#include "app/document_renamer_app.h"
#include "app/preview_rows.h"
#include "app/user_choices.h"
#include "base/path_rules.h"
#include "reader/file_reader.h"
#include "tests/support/dialog_helper.h"
#include "tests/support/test_files.h"
#include "tests/support/worker_records.h"
#include "worker/batch_preview.h"
#include "worker/name_fitting.h"
#include "worker/rename_plan.h"
#include "worker/rename_thread.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QListWidget>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

// A fixed limit keeps the expected names independent of the file system the tests run on.
const name_fitting::NameLimit BYTES_255 {name_fitting::NameLimit::Unit::Utf8Bytes, 255};
const QString EXT = QStringLiteral(".txt");

// The name plan_step gives a document whose line is `line`, before any collision.
QString formed_name(const QString& pattern,
                    const QString& line,
                    bool full_width,
                    const QString& original = QStringLiteral("旧名"),
                    const name_fitting::NameLimit& limit = BYTES_255)
{
    // Follows a line through cleaned_title, form_name and fit_file_name. The formed name comes in
    // two parts: base, which may be cut, and kept, which is passed as the suffix and so survives
    // the cut. If both are empty there is no name at all, and the result is an empty string rather
    // than a bare extension.
    NameStyle style;
    style.pattern = pattern;
    style.full_width = full_width;
    const NameFields fields {cleaned_title(line, style), original, QStringLiteral("2024-05-01"), 3};
    const FormedName formed = form_name(style, fields, EXT, limit);
    if (formed.base.isEmpty() && formed.kept.isEmpty())
        return {};
    return name_fitting::fit_file_name(formed.base, formed.kept, EXT, limit);
}

// Names taken in one folder, without a disk.
class TakenNames : public PathProbe
{
public:
    explicit TakenNames(const QSet<QString>& taken)
        : m_taken(taken)
    {
    }
    // Compares whole path strings exactly, so the paths put into the set must be built with
    // path_rules::join, as the expected ones are.
    bool exists(const QString& path) const override { return m_taken.contains(path); }

private:
    QSet<QString> m_taken;
};

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Opened for reading and writing because WriteOnly alone would empty the file, and setFileTime
// needs an open file.
bool set_modified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// Reads the rows as they are at this moment. The list may still be empty, so callers use value(0),
// which then gives an empty string, and try again.
QStringList predicted_texts(DocumentRenamerApp& window)
{
    QStringList texts;
    const auto* rows = window.findChild<QListWidget*>(QStringLiteral("file_list_widget"));
    for (int row = 0; row < rows->count(); ++row)
        texts << rows->item(row)->data(preview_rows::TextRole).toString();
    return texts;
}

// Types `text` into the next QInputDialog and accepts it, from inside the dialog's own loop;
// fails the test on destruction when none appeared.
class InputAnswer
{
public:
    // Create this before the call that opens the dialog: that call does not return until the
    // dialog closes, and only the timer, running in the dialog's event loop, can answer it.
    explicit InputAnswer(const QString& text)
    {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, text] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            // No dialog yet, or one not shown yet: the next tick, 10 ms later, looks again.
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped first, so that no later tick answers a second dialog. Label and text are
            // then read before the new text overwrites what the dialog offered.
            m_poll.stop();
            m_label = dialog->labelText();
            m_shown = dialog->textValue();
            dialog->setTextValue(text);
            dialog->accept();
            m_appeared = true;
        });
        m_poll.start(10);
    }
    ~InputAnswer()
    {
        // A destructor cannot hand a failure back to the test function, so the failure is recorded
        // directly and the test goes on from there.
        if (!m_appeared)
            QTest::qFail("no input dialog appeared", __FILE__, __LINE__);
    }
    // The timer's callback holds the address of this object, so a copy would not be the one that
    // gets the answer.
    InputAnswer(const InputAnswer&) = delete;
    InputAnswer& operator=(const InputAnswer&) = delete;

    const QString& label() const { return m_label; }
    const QString& shown() const { return m_shown; }

private:
    QTimer m_poll;
    bool m_appeared = false;
    QString m_label;
    QString m_shown;
};

} // namespace

// Qt Test calls initTestCase before the other slots, and each _data slot before the test of the
// same name.
class TestNamePattern : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void patterns_and_lines_data();
    void patterns_and_lines();
    void default_gives_the_cleaned_line_data();
    void default_gives_the_cleaned_line();
    void forbidden_characters_data();
    void forbidden_characters();
    void long_title_is_cut_and_the_rest_kept_data();
    void long_title_is_cut_and_the_rest_kept();
    void collision_number_comes_before_the_extension();
    void run_writes_the_formed_names_data();
    void run_writes_the_formed_names();
    void window_options_form_the_preview();

private:
    // A member rather than a local in initTestCase, because the directory is deleted with this
    // object and has to last until the window test has read the choices back.
    QTemporaryDir m_settings;
};

void TestNamePattern::initTestCase()
{
    // The window remembers the choices: these tests' must not reach other tests' windows.
    QVERIFY(m_settings.isValid());
    // Must be set before the first window is built or the choices are loaded.
    qputenv("CORVANEL_SETTINGS_DIR", m_settings.path().toLocal8Bit());
}

void TestNamePattern::patterns_and_lines_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("full_width");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("expected");

    const QString title = QStringLiteral("会议纪要");
    const QString old = QStringLiteral("旧名");
    // Covers the common case: no full-width replacement and the original name 旧名. Rows that need
    // something else are written out at the end.
    auto row = [&](const char* name, const char* pattern, const QString& line, const QString& expected) {
        QTest::newRow(name) << QString::fromUtf8(pattern) << line << false << old << expected;
    };
    row("the title", "{标题}", title, QStringLiteral("会议纪要.txt"));
    row("date before", "{日期}_{标题}", title, QStringLiteral("2024-05-01_会议纪要.txt"));
    row("original after", "{标题}（{原文件名}）", title, QStringLiteral("会议纪要（旧名）.txt"));
    row("position", "{序号}-{标题}", title, QStringLiteral("3-会议纪要.txt"));
    row("every field", "{序号}_{日期}_{标题}_{原文件名}", title, QStringLiteral("3_2024-05-01_会议纪要_旧名.txt"));
    row("title twice", "{标题}-{标题}", title, QStringLiteral("会议纪要-会议纪要.txt"));
    row("no title", "{日期}_{原文件名}", title, QStringLiteral("2024-05-01_旧名.txt"));
    // A field that is not known stays in the name as typed, braces included, and so does one that
    // is not closed.
    row("unknown field", "{作者}_{标题}", title, QStringLiteral("{作者}_会议纪要.txt"));
    row("unclosed field", "{标题", title, QStringLiteral("{标题.txt"));
    // Only the inner {标题} is a field; the outer pair of braces is ordinary text.
    row("brace before a field", "{{标题}}", title, QStringLiteral("{会议纪要}.txt"));
    row("a field in the line",
        "{标题}",
        QStringLiteral("关于{原文件名}的说明"),
        QStringLiteral("关于{原文件名}的说明.txt"));
    // Text put in for a field is not searched for fields again. A replacement done field by field
    // over the whole string would expand the {日期} that came from the document.
    row("the title field in the line",
        "{标题}_{序号}",
        QStringLiteral("{标题}{日期}"),
        QStringLiteral("{标题}{日期}_3.txt"));
    // Guards against building the name with chained QString::arg calls, where a %1 from the line
    // would be taken as a placeholder.
    row("percent one in the line", "{标题}_{序号}", QStringLiteral("占比%1以上"), QStringLiteral("占比%1以上_3.txt"));
    row("slash in the line", "{日期}_{标题}", QStringLiteral("甲/乙"), QStringLiteral("2024-05-01_甲_乙.txt"));
    // A slash in the pattern must not create a folder; it is replaced just like one in the line.
    row("slash in the pattern", "{日期}/{标题}", title, QStringLiteral("2024-05-01_会议纪要.txt"));
    row("empty title, the pattern gives text",
        "{日期}_{标题}",
        QStringLiteral(" \t "),
        QStringLiteral("2024-05-01_.txt"));
    // With no title and no other text there is nothing to name the file by, so the expected result
    // is empty, unlike the row before, where the date is enough.
    row("empty title, nothing else", "{标题}", QStringLiteral(" \t "), QString());
    row("leading dot in the pattern", ".{标题}", title, QStringLiteral("会议纪要.txt"));
    row("spaces around", "  {标题}  ", title, QStringLiteral("会议纪要.txt"));
    row("only literal text", "文件", title, QStringLiteral("文件.txt"));

    // The same rule for the original name: its {标题} stays as it is, while the one in the pattern
    // is filled in.
    QTest::newRow("original holding a field") << QStringLiteral("{原文件名}-{标题}") << title << false
                                              << QStringLiteral("{标题}") << QStringLiteral("{标题}-会议纪要.txt");
    QTest::newRow("original holding a backslash")
        << QStringLiteral("{原文件名}") << title << false << QStringLiteral("甲\\乙") << QStringLiteral("甲_乙.txt");
    // Replacement applies to the original name and, in the next rows, to the pattern's own text,
    // not just to the title.
    QTest::newRow("original holding a colon, full width")
        << QStringLiteral("{原文件名}") << title << true << QStringLiteral("甲:乙") << QStringLiteral("甲：乙.txt");
    QTest::newRow("pattern holding a question mark, full width")
        << QStringLiteral("{标题}?") << title << true << old << QStringLiteral("会议纪要？.txt");
    QTest::newRow("pattern holding a question mark")
        << QStringLiteral("{标题}?") << title << false << old << QStringLiteral("会议纪要_.txt");
}

void TestNamePattern::patterns_and_lines()
{
    QFETCH(QString, pattern);
    QFETCH(QString, line);
    QFETCH(bool, full_width);
    QFETCH(QString, original);
    QFETCH(QString, expected);
    QCOMPARE(formed_name(pattern, line, full_width, original), expected);
}

void TestNamePattern::default_gives_the_cleaned_line_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << QStringLiteral("通知");
    QTest::newRow("forbidden") << QStringLiteral("a<b>c:d\"e/f\\g|h?i*j");
    QTest::newRow("leading dots") << QStringLiteral(" ..隐藏");
    QTest::newRow("braces and percent") << QStringLiteral("{标题}%1{日期}");
    // The 200 code points kept end in a space: the name keeps it, as it always did.
    QTest::newRow("cut at a space") << QString(199, QLatin1Char('a')) + QStringLiteral(" b");
    // 300 characters of three bytes each, far above 255 bytes, so this row also passes through the
    // cut in fit_file_name.
    QTest::newRow("too long for the file system") << QString(300, QChar(0x957F));
}

void TestNamePattern::default_gives_the_cleaned_line()
{
    QFETCH(QString, line);
    // The expected name is worked out from the separate steps instead of being written down: fixed
    // cleaning, leading dots removed, then fitting with an empty suffix. In the row cut at a
    // space, 199 letters, the space and the extension make 204 bytes, so the fitting cuts nothing
    // and the space stays.
    const QString today = name_fitting::fit_file_name(
        name_fitting::without_leading_dots(FileReader::sanitize_filename(line)), QString(), EXT, BYTES_255);
    // Takes pattern and width from a default NameStyle, so a change of either default shows here.
    QCOMPARE(formed_name(NameStyle().pattern, line, NameStyle().full_width), today);
}

void TestNamePattern::forbidden_characters_data()
{
    QTest::addColumn<QChar>("forbidden");
    QTest::addColumn<QChar>("full_width");
    const QString ascii = QStringLiteral("<>:\"/\\|?*");
    const QString wide = QStringLiteral("＜＞：＂／＼｜？＊");
    // The two strings are paired by index, so a missing character would shift the pairs after it
    // or read past the end.
    QCOMPARE(wide.size(), ascii.size());
    for (int i = 0; i < ascii.size(); ++i)
        QTest::newRow(qPrintable(QString(ascii.at(i)))) << ascii.at(i) << wide.at(i);
}

void TestNamePattern::forbidden_characters()
{
    QFETCH(QChar, forbidden);
    QFETCH(QChar, full_width);
    const QString line = QStringLiteral("甲") + forbidden + QStringLiteral("乙");
    QCOMPARE(formed_name(QStringLiteral("{标题}"), line, false), QStringLiteral("甲_乙.txt"));
    QCOMPARE(formed_name(QStringLiteral("{标题}"), line, true),
             QStringLiteral("甲") + full_width + QStringLiteral("乙.txt"));
    // Called directly, without a pattern: the blanks around the line go, and the inner character
    // becomes its wide form.
    QCOMPARE(FileReader::sanitize_filename_full_width(QStringLiteral(" ") + line + QStringLiteral(" ")),
             QStringLiteral("甲") + full_width + QStringLiteral("乙"));
    // The fixed cleaning stays as it was.
    QCOMPARE(FileReader::sanitize_filename(line), QStringLiteral("甲_乙"));
}

void TestNamePattern::long_title_is_cut_and_the_rest_kept_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("original");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("max_length");
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("ends");

    // The unit travels through the table as an int, a type Qt's metatype system already knows, and
    // is cast back in the test.
    const int bytes = static_cast<int>(name_fitting::NameLimit::Unit::Utf8Bytes);
    const int units = static_cast<int>(name_fitting::NameLimit::Unit::Utf16Units);
    // The date and its underscore take 11 bytes, the bracketed original 12 and the extension 4.
    // That leaves 228 bytes, or 76 characters of the title, and the name fills the 255 exactly.
    QTest::newRow("date and original, bytes")
        << QStringLiteral("{日期}_{标题}（{原文件名}）") << QStringLiteral("旧名") << bytes << 255
        << QStringLiteral("2024-05-01_长") << QStringLiteral("长（旧名）.txt");
    // Counted in units, the same parts take 11 + 4 + 4 = 19, so up to 81 characters of the title
    // fit into 100.
    QTest::newRow("date and original, units")
        << QStringLiteral("{日期}_{标题}（{原文件名}）") << QStringLiteral("旧名") << units << 100
        << QStringLiteral("2024-05-01_长") << QStringLiteral("长（旧名）.txt");
    // 255 - 2 - 4 leaves 249 bytes, exactly 83 characters of the title.
    QTest::newRow("position after") << QStringLiteral("{标题}_{序号}") << QStringLiteral("旧名") << bytes << 255
                                    << QStringLiteral("长") << QStringLiteral("长_3.txt");
    // Text after the title that would take most of the name is cut with it, from the end.
    QTest::newRow("long original after") << QStringLiteral("{标题}（{原文件名}）") << QString(200, QLatin1Char('o'))
                                         << bytes << 255 << QStringLiteral("长长长") << QStringLiteral("长.txt");
}

void TestNamePattern::long_title_is_cut_and_the_rest_kept()
{
    QFETCH(QString, pattern);
    QFETCH(QString, original);
    QFETCH(int, unit);
    QFETCH(int, max_length);
    QFETCH(QString, starts);
    QFETCH(QString, ends);
    const name_fitting::NameLimit limit {static_cast<name_fitting::NameLimit::Unit>(unit), max_length};
    // The title is 300 times the character 长, which takes three bytes, so the line has to be cut
    // in each row.
    const QString name = formed_name(pattern, QString(300, QChar(0x957F)), false, original, limit);
    QVERIFY2(name.startsWith(starts), qPrintable(name));
    QVERIFY2(name.endsWith(ends), qPrintable(name));
    QVERIFY2(name_fitting::name_length(name, limit) <= max_length, qPrintable(name));
    // Cut to the limit, not far below it: one character more would not fit.
    QVERIFY2(name_fitting::name_length(name, limit) > max_length - 3, qPrintable(name));
}

void TestNamePattern::collision_number_comes_before_the_extension()
{
    NameStyle style;
    style.pattern = QStringLiteral("{标题}（{原文件名}）");
    const NameFields fields {QStringLiteral("通知"), QStringLiteral("旧名"), QStringLiteral("2024-05-01"), 1};
    const FormedName formed = form_name(style, fields, EXT, BYTES_255);
    // What follows the title in the pattern lands in kept, apart from the part that may be cut.
    QCOMPARE(formed.base, QStringLiteral("通知"));
    QCOMPARE(formed.kept, QStringLiteral("（旧名）"));
    const QString dir = QStringLiteral("out");
    // Only the name with _1 is taken. The plain name is free, yet _2 is expected: this call tries
    // numbered names only, so the plain one is the caller's to try first. The kept text has to be
    // passed along, or the number would follow the title directly.
    const TakenNames taken({path_rules::join(dir, QStringLiteral("通知（旧名）_1.txt"))});
    QCOMPARE(taken.first_free_numbered(dir, formed.base, EXT, BYTES_255, formed.kept),
             path_rules::join(dir, QStringLiteral("通知（旧名）_2.txt")));
}

void TestNamePattern::run_writes_the_formed_names_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("full_width");
    QTest::addColumn<QString>("taken"); // in the output directory before the run
    QTest::addColumn<QStringList>("new_names"); // of a.txt, b.txt and c.txt, in that order

    // a.txt and b.txt both begin with 甲:乙, so the second gets _1; c.txt meets the file that was
    // there before the run.
    QTest::newRow("default") << QStringLiteral("{标题}") << false << QStringLiteral("丙.txt")
                             << QStringList {QStringLiteral("甲_乙.txt"),
                                             QStringLiteral("甲_乙_1.txt"),
                                             QStringLiteral("丙_1.txt")};
    // The date is the day the document was last modified, not the day of the run.
    QTest::newRow("date, full width") << QStringLiteral("{日期}_{标题}") << true << QStringLiteral("2023-04-05_丙.txt")
                                      << QStringList {QStringLiteral("2023-04-05_甲：乙.txt"),
                                                      QStringLiteral("2023-04-05_甲：乙_1.txt"),
                                                      QStringLiteral("2023-04-05_丙_1.txt")};
    // The original names differ, so a.txt and b.txt no longer collide; only c.txt still needs a
    // number, placed after the bracket.
    QTest::newRow("original after") << QStringLiteral("{标题}（{原文件名}）") << false << QStringLiteral("丙（c）.txt")
                                    << QStringList {QStringLiteral("甲_乙（a）.txt"),
                                                    QStringLiteral("甲_乙（b）.txt"),
                                                    QStringLiteral("丙（c）_1.txt")};
    // Positions count from 1 in the order of the list.
    QTest::newRow("position, full width")
        << QStringLiteral("{序号}_{标题}") << true << QStringLiteral("3_丙.txt")
        << QStringList {QStringLiteral("1_甲：乙.txt"), QStringLiteral("2_甲：乙.txt"), QStringLiteral("3_丙_1.txt")};
}

void TestNamePattern::run_writes_the_formed_names()
{
    QFETCH(QString, pattern);
    QFETCH(bool, full_width);
    QFETCH(QString, taken);
    QFETCH(QStringList, new_names);
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("src")) && root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    // Noon is far from midnight on both sides, so a small shift in the stored time cannot change
    // the date in the names.
    const QDateTime modified(QDate(2023, 4, 5), QTime(12, 0));
    QStringList files;
    // Only a.txt has a second line, and the expected names show that it plays no part.
    for (const auto& [name, text] : {std::pair {"a.txt", "甲:乙\n正文"}, {"b.txt", "甲:乙\n"}, {"c.txt", "丙\n"}}) {
        files << write_test_file(root.filePath(QStringLiteral("src/") + QString::fromUtf8(name)), text);
        QVERIFY(set_modified(files.last(), modified));
    }
    // Written before the preview and the run, so that both meet the occupied name. Its content
    // serves at the end to show that it was not overwritten.
    write_test_file(QDir(out).filePath(taken), "already here");

    NameStyle style;
    style.pattern = pattern;
    style.full_width = full_width;
    // The preview predicts what the run does.
    QStringList predicted;
    // The preview has to be read before the worker runs, since the run fills the output directory.
    // Nothing is written while it predicts, yet b.txt must get _1, so it has to count the names it
    // has already given out.
    BatchPreview preview(files, out, TransferMode::Copy);
    preview.set_name_style(style);
    while (!preview.at_end())
        predicted << preview.next().step.record.new_name;
    QCOMPARE(predicted, new_names);

    RenameThread worker(files, out);
    worker.set_name_style(style);
    QStringList named;
    for (const RenameResult& record : records_of_run(worker)) {
        QCOMPARE(record.status, rename_status::SUCCESS);
        named << record.new_name;
    }
    QCOMPARE(named, new_names);
    // Both sides go through the same sort, because entryList has an order of its own. Equality
    // also means that the run left no extra file in the output directory.
    QCOMPARE(sorted(QDir(out).entryList(QDir::Files)), sorted(new_names + QStringList {taken}));
    QFile kept(QDir(out).filePath(taken));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("already here"));
    // The three sources are still there, so a worker with no mode set copies, which matches the
    // Copy mode given to the preview.
    QCOMPARE(QDir(root.filePath(QStringLiteral("src"))).entryList(QDir::Files).size(), 3);
}

void TestNamePattern::window_options_form_the_preview()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("out")));
    const QString document = write_test_file(root.filePath(QStringLiteral("旧.txt")), "甲?乙\n");
    QVERIFY(set_modified(document, QDateTime(QDate(2023, 4, 5), QTime(12, 0))));
    {
        // The inner block destroys this window before the choices are loaded again, so what is
        // checked below comes from the settings and not from a living window.
        DocumentRenamerApp window;
        // Holds only while no choices are stored in the settings directory; the tests before this
        // one open no window.
        QCOMPARE(window.name_style(), NameStyle());
        window.add_paths({document});
        {
            // Has to exist before select_output_dir, which opens the dialog it answers.
            DialogHelper chooser(QStringList {root.filePath(QStringLiteral("out"))});
            window.select_output_dir();
        }
        // The row text may change only after the event loop has run, so the check is repeated
        // until it holds or times out.
        QTRY_VERIFY(predicted_texts(window).value(0).contains(QStringLiteral("→ 甲_乙.txt")));

        {
            // The block ends the helper's life right after the trigger, so a dialog that never
            // came is reported at this step.
            InputAnswer answer(QStringLiteral("{日期}_{标题}（{原文件名}）"));
            window.name_pattern_editor()->trigger();
            QCOMPARE(answer.shown(), QStringLiteral("{标题}"));
            // The prompt has to name the four fields, since it is where the user learns what can
            // be typed.
            for (const QString& field : {QStringLiteral("{标题}"),
                                         QStringLiteral("{原文件名}"),
                                         QStringLiteral("{日期}"),
                                         QStringLiteral("{序号}")})
                QVERIFY2(answer.label().contains(field), qPrintable(answer.label()));
        }
        QTRY_VERIFY(predicted_texts(window).value(0).contains(QStringLiteral("→ 2023-04-05_甲_乙（旧）.txt")));
        window.full_width_toggle()->setChecked(true);
        // The question mark returns in its wide form, although the preview showed an underscore
        // before: the name is formed again from the document's line, not from the previous name.
        QTRY_VERIFY(predicted_texts(window).value(0).contains(QStringLiteral("→ 2023-04-05_甲？乙（旧）.txt")));
    }
    // Remembered for the next start.
    const UserChoices remembered = load_user_choices();
    QCOMPARE(remembered.name_pattern, QStringLiteral("{日期}_{标题}（{原文件名}）"));
    QVERIFY(remembered.full_width);
    // A second window in the same process stands in for the next start and has to pick up both
    // choices, the toggle's state included.
    DocumentRenamerApp again;
    QCOMPARE(again.name_style().pattern, remembered.name_pattern);
    QVERIFY(again.full_width_toggle()->isChecked());
}

// The window test needs widgets, hence a main with a full QApplication.
QTEST_MAIN(TestNamePattern)
#include "test_name_pattern.moc"
