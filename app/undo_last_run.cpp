/*
 * Words the question before an undo and the report after it, and carries changed paths over into a
 * list of files. The undo itself runs between the two: confirm_undo only returns the answer, and
 * report_undo takes finished outcomes. Both texts leave out kinds of change with a count of zero.
 * Path following works on a temporary DocumentQueue, so nothing is kept between calls.
 */
#include "app/undo_last_run.h"

#include "app/document_queue.h"

#include <QMessageBox>

namespace {

// Long lists of left-alone files are cut, so the box stays on the screen.
constexpr int LISTED_AT_MOST = 15;

QString question_text(const QList<JournalStep>& journal)
{
    return QStringLiteral("将撤销上次重命名：%1。\n\n是否继续？").arg(undo_plan(journal));
}

} // namespace

// An empty journal is caught first, since undo_plan gives an empty text for it and the question
// would name no change. No is the default button, so a stray Enter undoes nothing.
bool confirm_undo(QWidget* parent, const QList<JournalStep>& journal)
{
    if (journal.isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("提示"), QStringLiteral("没有可撤销的重命名。"));
        return false;
    }
    const QMessageBox::StandardButton answer = QMessageBox::question(parent,
                                                                     QStringLiteral("撤销上次重命名"),
                                                                     question_text(journal),
                                                                     QMessageBox::Yes | QMessageBox::No,
                                                                     QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void report_undo(QWidget* parent, const QList<UndoOutcome>& outcomes)
{
    QStringList left_alone;
    for (const UndoOutcome& outcome : outcomes) {
        if (!outcome.undone)
            left_alone << outcome.step.to + QStringLiteral(": ") + outcome.reason;
    }
    const QString done = undo_summary(count_undo(outcomes));
    if (left_alone.isEmpty()) {
        QMessageBox::information(
            parent, QStringLiteral("撤销完成"), QStringLiteral("已撤销上次重命名：%1。").arg(done));
        return;
    }
    // With 18 files left alone, more is 3: the first 15 stay and a last line counts the other 3.
    const int more = left_alone.size() - LISTED_AT_MOST;
    if (more > 0) {
        left_alone = left_alone.mid(0, LISTED_AT_MOST);
        left_alone << QStringLiteral("……另有 %1 个").arg(more);
    }
    // One arg() call fills all three places at once, so a "%1" inside a file name is not taken for
    // a place marker.
    QMessageBox::warning(parent,
                         QStringLiteral("撤销未全部完成"),
                         QStringLiteral("%1；以下 %2 个文件已改动或被占用，未作处理：\n\n%3")
                             .arg(done,
                                  QString::number(outcomes.size() - count_undo(outcomes).undone()),
                                  left_alone.join(QLatin1Char('\n'))));
}

QString undo_summary(const UndoCounts& counts)
{
    QStringList parts;
    if (counts.copies_removed > 0)
        parts << QStringLiteral("已删除 %1 个副本").arg(counts.copies_removed);
    if (counts.renames_reverted > 0)
        parts << QStringLiteral("已改回 %1 个文件名").arg(counts.renames_reverted);
    if (counts.moves_reverted > 0)
        parts << QStringLiteral("已移回 %1 个文件").arg(counts.moves_reverted);
    if (parts.isEmpty())
        return QStringLiteral("没有需要撤销的改动");
    return parts.join(QStringLiteral("，"));
}

QString undo_plan(const QList<JournalStep>& journal)
{
    int copies = 0;
    int renames = 0;
    int moves = 0;
    // A kind other than Copied or Moved counts as a rename, so a new kind needs its own branch
    // here.
    for (const JournalStep& step : journal) {
        if (step.kind == JournalStep::Kind::Copied)
            ++copies;
        else if (step.kind == JournalStep::Kind::Moved)
            ++moves;
        else
            ++renames;
    }
    QStringList parts;
    if (renames > 0)
        parts << QStringLiteral("恢复 %1 个文件的原名").arg(renames);
    if (moves > 0)
        parts << QStringLiteral("把 %1 个文件移回原文件夹").arg(moves);
    if (copies > 0)
        parts << QStringLiteral("删除 %1 个未被修改的副本").arg(copies);
    return parts.join(QStringLiteral("，"));
}

void follow_step(QStringList& file_list, const QString& from, const QString& to)
{
    JournalStep step;
    step.from = from;
    step.to = to;
    follow_steps(file_list, {step});
}

// Each step sees the list as earlier steps left it: a to b, then b to c, turns a into c if neither
// b nor c was listed.
void follow_steps(QStringList& file_list, const QList<JournalStep>& steps)
{
    if (steps.isEmpty())
        return;
    DocumentQueue queue;
    queue.add(file_list);
    for (const JournalStep& step : steps)
        queue.follow(step);
    file_list = queue.paths();
}
