#pragma once

#include "app/run_history.h"
#include "worker/undo_journal.h"
#include "worker/undo_thread.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;

// "撤销以前的运行…": the kept runs, newest first, with their time, output directory and changes.
// The chosen run is taken back with the checks of "撤销上次重命名": asked first, then undone on a
// thread of its own while the dialog waits (it cannot be closed meanwhile); once done, the
// dialog is accepted and outcomes() says what became of each change.
class RunHistoryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RunHistoryDialog(QWidget* parent = nullptr);
    // An undo under way finishes the file in hand like everything else: it is never cut short.
    ~RunHistoryDialog() override;

    // The journal of the run taken back, and what became of each of its changes.
    const QString& undone_run() const { return m_undone_run; }
    const QList<UndoOutcome>& outcomes() const { return m_outcomes; }

    // One row per run, in the order of run_history::list().
    QTreeWidget* run_list() const { return m_runs; }
    QPushButton* undo_button() const { return m_undo_btn; }

public slots:
    // Takes back the run of the current row, if it can be.
    void undo_selected();
    // Refused while an undo goes on.
    void reject() override;

private:
    void fill();
    void follow_selection();
    void undo_done(const QList<UndoOutcome>& outcomes);

    QList<run_history::Entry> m_entries;
    QTreeWidget* m_runs = nullptr;
    QLabel* m_state = nullptr;
    QPushButton* m_undo_btn = nullptr;
    QPushButton* m_close_btn = nullptr;
    std::unique_ptr<UndoThread> m_thread;
    QString m_running; // the journal being taken back
    QList<UndoOutcome> m_refused;
    QString m_undone_run;
    QList<UndoOutcome> m_outcomes;
};

// The words for a run's changes: "复制 25 个，原地改名 3 个，移动 2 个".
QString changes_text(const run_history::Entry& entry);
