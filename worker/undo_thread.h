#pragma once

#include "worker/undo_journal.h"

#include <QList>
#include <QThread>

// Takes a journal back on its own thread (undo_steps), so checking thousands of copies against
// their hashes never freezes the window; sends every step's outcome at the end.
class UndoThread : public QThread
{
    Q_OBJECT

public:
    explicit UndoThread(const QList<JournalStep>& steps, QObject* parent = nullptr);

signals:
    void undone(const QList<UndoOutcome>& outcomes);

protected:
    void run() override;

private:
    const QList<JournalStep> m_steps;
};

Q_DECLARE_METATYPE(UndoOutcome)
