/*
 * Undoes a private copy of the steps, then reports once.
 */
#include "worker/undo_thread.h"

UndoThread::UndoThread(const QList<JournalStep>& steps, QObject* parent)
    : QThread(parent)
    , m_steps(steps)
{
    // Queued delivery of undone() across threads needs this name registered.
    qRegisterMetaType<QList<UndoOutcome>>("QList<UndoOutcome>");
}

void UndoThread::run()
{
    emit undone(undo_steps(m_steps));
}
