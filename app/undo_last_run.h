#pragma once

#include "worker/undo_journal.h"

#include <QList>
#include <QStringList>

class QWidget;

// The window's "撤销上次重命名": asks first, takes the journalled changes back, and reports what
// had to be left alone. Returns the outcomes, or nothing when the user declined or there was
// nothing to take back.
QList<UndoOutcome> undo_last_run(QWidget* parent, const QList<JournalStep>& journal);

// The document list follows its files: a renamed or moved document's entry takes the new path.
// An entry is left as it is when the new path is listed already, so no path is listed twice.
void follow_step(QStringList& file_list, const QString& from, const QString& to);
