/*
 * Asks before the last rename run is taken back, reports how that went, and keeps a list of paths
 * in step with moved files. The two dialog functions only read the journal or the outcomes;
 * neither undoes anything itself. The two list functions leave the work to a DocumentQueue and
 * take its paths back.
 */
#include "app/undo_last_run.h"

#include "app/document_queue.h"

#include <QMessageBox>

namespace {

// Long lists of left-alone files are cut, so the box stays on the screen.
constexpr int LISTED_AT_MOST = 15;

// Every step that is not a copy counts as a rename: 5 steps with 2 copies give 3 renames. A count
// of zero leaves its phrase out.
QString question_text(const QList<JournalStep>& journal)
{
    int copies = 0;
    for (const JournalStep& step : journal) {
        if (step.kind == JournalStep::Kind::Copied)
            ++copies;
    }
    const int renamed = journal.size() - copies;
    QStringList parts;
    if (renamed > 0)
        parts << QStringLiteral("恢复 %1 个文件的原名").arg(renamed);
    if (copies > 0)
        parts << QStringLiteral("删除 %1 个未被修改的副本").arg(copies);
    return QStringLiteral("将撤销上次重命名：%1。\n\n是否继续？").arg(parts.join(QStringLiteral("，")));
}

} // namespace

bool confirm_undo(QWidget* parent, const QList<JournalStep>& journal)
{
    if (journal.isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("提示"), QStringLiteral("没有可撤销的重命名。"));
        return false;
    }
    // No is the default button, so a stray Enter changes nothing.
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
    // Must be taken before the list is cut below; after that, left_alone no longer has one entry
    // per failed step.
    const int undone = outcomes.size() - left_alone.size();
    if (left_alone.isEmpty()) {
        QMessageBox::information(
            parent, QStringLiteral("撤销完成"), QStringLiteral("已撤销上次重命名：%1 个文件已恢复。").arg(undone));
        return;
    }
    // With 18 left alone, more is 3: the first 15 stay and a last line counts the other 3.
    const int more = left_alone.size() - LISTED_AT_MOST;
    if (more > 0) {
        left_alone = left_alone.mid(0, LISTED_AT_MOST);
        left_alone << QStringLiteral("……另有 %1 个").arg(more);
    }
    // One arg call with all three texts fills the places in a single pass, so a "%1" inside a file
    // path is not taken for a place.
    QMessageBox::warning(parent,
                         QStringLiteral("撤销未全部完成"),
                         QStringLiteral("已恢复 %1 个文件；以下 %2 个文件已改动或被占用，未作处理：\n\n%3")
                             .arg(QString::number(undone),
                                  QString::number(outcomes.size() - undone),
                                  left_alone.join(QLatin1Char('\n'))));
}

void follow_step(QStringList& file_list, const QString& from, const QString& to)
{
    JournalStep step;
    step.from = from;
    step.to = to;
    follow_steps(file_list, {step});
}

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
