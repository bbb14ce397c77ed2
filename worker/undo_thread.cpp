#include "worker/undo_thread.h"

UndoThread::UndoThread(const QList<JournalStep>& steps, QObject* parent)
    : QThread(parent)
    , m_steps(steps)
{
    qRegisterMetaType<QList<UndoOutcome>>("QList<UndoOutcome>");
}

void UndoThread::run()
{
    emit undone(undo_steps(m_steps));
}

// Compiled here rather than in the folder library's generated bundle, which not every CMake
// generator carries into the combined static library.
#include "moc_undo_thread.cpp"
