#pragma once

#include "worker/batch_preview.h"
#include "worker/rename_result.h"

#include <QList>
#include <QListWidgetItem>
#include <QString>

#include <memory>
#include <optional>

// A row of the document list. It keeps only what is its own (its place, its document, a run's
// record for it) and makes its texts when they are asked for: its own text, its tool tip and, from
// the preview's list kept once for all rows, its prediction. A hundred thousand rows built with
// their texts and tool tips, and each given its prediction's texts as they came, held several times
// the memory of the run itself. A text or tool tip set on the row takes the place of the one made.
// A row is unticked until ticked without holding a value for it (100,000 rows holding "unticked"
// took 5 MB).
class QueuedRowItem : public QListWidgetItem
{
public:
    // Row `row` (from 0) of the list, for the document at `path`; its prediction is entry `row` of
    // `predictions`, when that list holds one, and the list outlives the row.
    QueuedRowItem(int row, const QString& path, const QList<Prediction>* predictions);
    QueuedRowItem(const QueuedRowItem& other);
    QueuedRowItem& operator=(const QueuedRowItem&) = delete;
    ~QueuedRowItem() override;

    // The row then shows what a run did to its document: its text the outcome, its tool tip the
    // record, its right end the outcome note. `action` says what was done, once known.
    void set_outcome(const RenameResult& result, std::optional<RenameAction> action);
    // What was done, when the run tells it after the record.
    void set_outcome_action(RenameAction action);
    bool has_outcome() const { return m_outcome != nullptr; }

    // The row becomes row `row` of the document at `path`, as a new row would be: no outcome, no
    // text or tool tip set on it, unticked. Tells the view nothing; the caller resets it.
    void reset_to(int row, const QString& path);

    // The row shows its prediction again, as it stands in the list now (the list changed under it).
    void prediction_changed();

    QVariant data(int role) const override;
    QListWidgetItem* clone() const override { return new QueuedRowItem(*this); }

private:
    const Prediction* prediction() const;
    // Tells the view the row has changed.
    void touch();

    int m_row;
    QString m_path;
    const QList<Prediction>* m_predictions;
    std::unique_ptr<RenameResult> m_outcome;
    std::optional<RenameAction> m_action;
    int m_revision = 0;
};
