// The document list's rows make their texts when asked: what they give must be what a row built
// with its texts would hold, before and after a run rewrites it and as the preview's list changes.

#include "app/document_renamer_app.h"
#include "app/preview_rows.h"
#include "app/queued_row_item.h"
#include "app/row_tool_tip.h"

#include <QFile>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Stands in for a record handed over by a run. The success flag is derived from the status, so the
// two cannot disagree, and a reason is set for skipped and failed alike. The first line is the
// same fixed text in each record, so tests that compare texts must tell records apart by index,
// status or names.
RenameResult record(int index, RenameStatus status, const QString& original, const QString& new_name)
{
    RenameResult result;
    result.index = index;
    result.original_name = original;
    result.status = status;
    result.success = status == RenameStatus::Success;
    result.first_line = QStringLiteral("季度报告");
    result.new_name = new_name;
    if (!result.success)
        result.reason = QStringLiteral("首行为空或无法读取");
    return result;
}

// The path reaches only the step's source; the record inside carries index 1 and a.txt whatever
// path is given. That does no harm as long as tests compare a row with what preview_rows makes of
// the same prediction, as they do here, and not with literal texts.
Prediction prediction_for(const QString& path, const QString& new_name, bool duplicate)
{
    Prediction prediction;
    prediction.step.source = path;
    prediction.step.action = RenameAction::Copy;
    // Only a text: these tests build their predictions by hand and put no file at this place.
    prediction.step.target = QStringLiteral("/out/") + new_name;
    prediction.step.record = record(1, RenameStatus::Success, QStringLiteral("a.txt"), new_name);
    prediction.duplicate = duplicate;
    // Filled together with the flag: a prediction that is no duplicate names no twin.
    prediction.duplicate_of = duplicate ? new_name : QString();
    return prediction;
}

} // namespace

// A row is built from its position, its path and a pointer to a list of predictions, which may be
// null. Most tests work on loose items, which is enough for texts and roles. Change signals need a
// row inside a QListWidget, and the last test needs the whole window on screen.
class TestQueuedRowItem : public QObject
{
    Q_OBJECT

private slots:
    void text_of_a_queued_row_data();
    void text_of_a_queued_row();
    void text_of_a_rewritten_row_data();
    void text_of_a_rewritten_row();
    void set_texts_and_outcomes();
    void outcome_note_follows_the_action();
    void prediction_from_the_shared_list();
    void clone_keeps_what_the_row_holds();
    void the_view_knows_every_row_of_the_window();
};

// The position counts from 0 and the text from 1, so row 99999 reads "100000. a.txt". The number
// is neither padded nor grouped.
void TestQueuedRowItem::text_of_a_queued_row_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << 0 << QStringLiteral("/docs/报告.docx") << QStringLiteral("1. 报告.docx");
    QTest::newRow("far down") << 99999 << QStringLiteral("/docs/a.txt") << QStringLiteral("100000. a.txt");
    // Made by concatenation: a name that looks like a placeholder stays as written.
    QTest::newRow("placeholder in the name") << 2 << QStringLiteral("/d/%1 %2.pdf") << QStringLiteral("3. %1 %2.pdf");
}

// A row with a null list has no prediction to show, so asking for one must give a null value and
// not follow the pointer. The same holds for the outcome before any run.
void TestQueuedRowItem::text_of_a_queued_row()
{
    QFETCH(int, row);
    QFETCH(QString, path);
    QFETCH(QString, text);
    const QueuedRowItem item(row, path, nullptr);
    QCOMPARE(item.text(), text);
    // A plain QListWidgetItem keeps one value for the display and edit roles. A row that makes its
    // text when asked has to answer both the same way.
    QCOMPARE(item.data(Qt::EditRole).toString(), text);
    QCOMPARE(item.toolTip(), row_tool_tip::for_queued(path));
    QVERIFY(!item.has_outcome());
    QVERIFY(item.data(preview_rows::OutcomeRole).isNull());
    QVERIFY(item.data(preview_rows::TextRole).isNull());
}

// The markers in both names catch a text made with chained arg() calls: once "a%1.txt" was put in,
// the next arg() would replace the %1 inside it.
void TestQueuedRowItem::text_of_a_rewritten_row_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("success") << int(RenameStatus::Success) << QStringLiteral("✓ [7] a%1.txt -> 季度 %2.txt");
    QTest::newRow("skipped") << int(RenameStatus::Skipped) << QStringLiteral("○ [7] a%1.txt -> 季度 %2.txt");
    QTest::newRow("failed") << int(RenameStatus::Failed) << QStringLiteral("✗ [7] a%1.txt -> 季度 %2.txt");
}

// Position 6 and record index 7 name the same row, as records count from 1. Tool tip and note are
// compared with the helpers' own output for this record, so a change of wording there does not
// break this test.
void TestQueuedRowItem::text_of_a_rewritten_row()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QueuedRowItem item(6, QStringLiteral("/d/a%1.txt"), nullptr);
    item.setCheckState(Qt::Checked);
    const RenameResult result
        = record(7, static_cast<RenameStatus>(status), QStringLiteral("a%1.txt"), QStringLiteral("季度 %2.txt"));
    item.set_outcome(result, RenameAction::Copy);
    QCOMPARE(item.text(), text);
    QCOMPARE(item.toolTip(), row_tool_tip::for_result(result));
    QCOMPARE(item.data(preview_rows::OutcomeRole).toString(), preview_rows::outcome_note(result, RenameAction::Copy));
    QCOMPARE(item.data(preview_rows::OutcomeStatusRole).toInt(), status);
    // The tick stays as it was.
    QCOMPARE(item.checkState(), Qt::Checked);
}

// The latest writer wins, in three steps: a set text hides the made one, an outcome hides the set
// text, and a text set after the outcome hides that again. The tool tip follows the first two
// steps as well.
void TestQueuedRowItem::set_texts_and_outcomes()
{
    QueuedRowItem item(0, QStringLiteral("/d/a.txt"), nullptr);
    item.setText(QStringLiteral("given"));
    item.setToolTip(QStringLiteral("given tip"));
    QCOMPARE(item.text(), QStringLiteral("given"));
    QCOMPARE(item.toolTip(), QStringLiteral("given tip"));
    // A run's outcome replaces a text set before it; one set after it wins again.
    const RenameResult result = record(1, RenameStatus::Success, QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    item.set_outcome(result, std::nullopt);
    QCOMPARE(item.text(), QStringLiteral("✓ [1] a.txt -> b.txt"));
    QCOMPARE(item.toolTip(), row_tool_tip::for_result(result));
    item.setText(QStringLiteral("later"));
    QCOMPARE(item.text(), QStringLiteral("later"));
}

void TestQueuedRowItem::outcome_note_follows_the_action()
{
    QListWidget list;
    // The list owns the row once it is added and deletes it. Being in a list also matters for the
    // signal, since a loose item has no model to report a change through.
    auto* item = new QueuedRowItem(0, QStringLiteral("/d/a.txt"), nullptr);
    list.addItem(item);
    QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
    const RenameResult result = record(1, RenameStatus::Success, QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    item->set_outcome(result, std::nullopt);
    // One outcome changes text, tool tip, note and status together, yet the view is to hear of it
    // once, not once for each role.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(item->data(preview_rows::OutcomeRole).toString(), preview_rows::outcome_note(result, std::nullopt));
    // The step told after the record: the note says what was done, and the view hears of it.
    item->set_outcome_action(RenameAction::Move);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(item->data(preview_rows::OutcomeRole).toString(), QStringLiteral("已移动到输出目录"));
    // A second run's record for the same row tells the view again.
    item->set_outcome(result, RenameAction::Move);
    QCOMPARE(changed.count(), 3);
}

// The rows hold a pointer to the list and look up their own position at each request: row 0 reads
// entry 0, row 1 entry 1. Predictions added after the rows were built therefore show without
// touching the rows. The list must outlive them, which its earlier declaration ensures.
void TestQueuedRowItem::prediction_from_the_shared_list()
{
    QList<Prediction> predictions;
    QueuedRowItem first(0, QStringLiteral("/d/a.txt"), &predictions);
    QueuedRowItem second(1, QStringLiteral("/d/b.txt"), &predictions);
    predictions << prediction_for(QStringLiteral("/d/a.txt"), QStringLiteral("甲.txt"), false);
    QCOMPARE(first.data(preview_rows::TextRole).toString(), preview_rows::short_text(predictions.at(0)));
    QCOMPARE(first.data(preview_rows::ToolTipRole).toString(), preview_rows::tool_tip(predictions.at(0)));
    QCOMPARE(first.data(preview_rows::DuplicateRole).toBool(), false);
    // A row past the predictions made so far has none yet.
    QVERIFY(second.data(preview_rows::TextRole).isNull());
    // Null here, where the first row gave false: "not predicted yet" stays distinct from
    // "predicted, and no duplicate".
    QVERIFY(second.data(preview_rows::DuplicateRole).isNull());
    predictions << prediction_for(QStringLiteral("/d/b.txt"), QStringLiteral("乙.txt"), true);
    QCOMPARE(second.data(preview_rows::TextRole).toString(), preview_rows::short_text(predictions.at(1)));
    QCOMPARE(second.data(preview_rows::DuplicateRole).toBool(), true);
    // The predictions taken away, the rows show none; the rows' own texts stay.
    predictions.clear();
    QVERIFY(first.data(preview_rows::TextRole).isNull());
    QVERIFY(first.data(preview_rows::ToolTipRole).isNull());
    QCOMPARE(second.text(), QStringLiteral("2. b.txt"));
}

// The copy has to carry over both sources of its texts: the outcome for text and tool tip, and the
// pointer to the shared list for the prediction roles. The caller owns what clone() returns, hence
// the unique_ptr.
void TestQueuedRowItem::clone_keeps_what_the_row_holds()
{
    QList<Prediction> predictions {prediction_for(QStringLiteral("/d/a.txt"), QStringLiteral("甲.txt"), false)};
    QueuedRowItem item(0, QStringLiteral("/d/a.txt"), &predictions);
    item.set_outcome(record(1, RenameStatus::Failed, QStringLiteral("a.txt"), QStringLiteral("a.txt")), std::nullopt);
    const std::unique_ptr<QListWidgetItem> copy(item.clone());
    QCOMPARE(copy->text(), item.text());
    QCOMPARE(copy->toolTip(), item.toolTip());
    QCOMPARE(copy->data(preview_rows::TextRole).toString(), item.data(preview_rows::TextRole).toString());
    // The copy's record is its own.
    item.set_outcome(record(1, RenameStatus::Success, QStringLiteral("a.txt"), QStringLiteral("b.txt")), std::nullopt);
    QCOMPARE(copy->text(), QStringLiteral("✗ [1] a.txt -> a.txt"));
}

void TestQueuedRowItem::the_view_knows_every_row_of_the_window()
{
    // The window builds its rows without telling the view of each: the view must still lay out,
    // scroll to and find every one of them, after a first list and after a longer one.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    DocumentRenamerApp window;
    window.resize(1000, 700);
    // The window is shown and exposed first, as the item rectangles and the scroll range checked
    // below come from a real layout.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* rows = window.findChild<QListWidget*>(QStringLiteral("file_list_widget"));
    QVERIFY(rows);
    int count = 0;
    for (const int batch : {5, 300}) {
        QStringList paths;
        // The count runs on across both batches, so the second adds to the first: 5 rows, then
        // 305. File names count from 0 and are padded to three digits, giving doc000.txt to
        // doc304.txt, while row numbers count from 1: the last row reads "305. doc304.txt".
        for (int i = 0; i < batch; ++i, ++count) {
            const QString path = folder.filePath(QStringLiteral("doc%1.txt").arg(count, 3, 10, QLatin1Char('0')));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            paths << path;
        }
        window.add_paths(paths);
        QCOMPARE(rows->count(), count);
        QCOMPARE(rows->model()->rowCount(), count);
        // A list view puts off its layout to the event loop, so the events are handled before any
        // rectangle is asked for.
        QCoreApplication::processEvents();
        QVERIFY(!rows->visualItemRect(rows->item(0)).isEmpty());
        QListWidgetItem* last = rows->item(count - 1);
        QCOMPARE(last->text(), QStringLiteral("%1. doc%2.txt").arg(count).arg(count - 1, 3, 10, QLatin1Char('0')));
        // itemAt() takes a point in the viewport, so the last row must be scrolled into sight
        // before it can be found at the centre of its own rectangle.
        rows->scrollToItem(last);
        QCoreApplication::processEvents();
        QCOMPARE(rows->itemAt(rows->visualItemRect(last).center()), last);
    }
    // 305 rows cannot fit into a window 700 pixels high; a maximum of 0 would mean that the view
    // laid out too few of them.
    QVERIFY(rows->verticalScrollBar()->maximum() > 0);
}

QTEST_MAIN(TestQueuedRowItem)
#include "test_queued_row_item.moc"
