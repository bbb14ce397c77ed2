#pragma once

#include "worker/undo_journal.h"

#include <QList>
#include <QStringList>

class QWidget;

// The window's "撤销上次重命名", before and after the journalled changes are taken back: asks
// first (or says there is nothing to take back), and afterwards reports what had to be left alone.
bool confirm_undo(QWidget* parent, const QList<JournalStep>& journal);
void report_undo(QWidget* parent, const QList<UndoOutcome>& outcomes);

// What an undo did, by what was done: "已删除 25 个副本，已改回 3 个文件名，已移回 2 个文件"; the
// kinds with nothing done are left out, and "没有需要撤销的改动" stands for none at all.
QString undo_summary(const UndoCounts& counts);
// What an undo of `journal` will do, in the same words: "删除 25 个未被修改的副本" and so on.
QString undo_plan(const QList<JournalStep>& journal);

// DocumentQueue's following of renames, on a list of paths without duplicates: the entry on
// `from` takes `to` unless `to` is listed already.
void follow_step(QStringList& file_list, const QString& from, const QString& to);
// The same for many steps in order, in one pass.
void follow_steps(QStringList& file_list, const QList<JournalStep>& steps);
