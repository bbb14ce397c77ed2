#pragma once

#include "worker/batch_preview.h"

#include <QModelIndex>
#include <QString>

#include <QStyledItemDelegate>
#include <optional>

// How a prediction shows on its row: a short text in a lighter colour at the row's right end, and
// a tool tip with the first line read and the full target. The row's own text is never changed.
// A row that shows the last run's outcome says at its right end what was done instead; only once
// the person changes something does the next run's prediction take that place, marked as such.
namespace preview_rows {

enum Role {
    TextRole = Qt::UserRole + 40, // the short text at the right end; empty while unknown
    ToolTipRole, // the prediction's tool tip, shown after the row's own one
    DuplicateRole, // true when the run would only add another copy
    OutcomeRole, // on a row rewritten by a run: what was done to the document (outcome_note)
    OutcomeStatusRole, // and its status, a RenameStatus as int, for the note's colour
};

// Put before a prediction shown on a row that holds an outcome.
inline const QString NEXT_RUN_MARK = QStringLiteral("下次：");

QString short_text(const Prediction& prediction);
QString tool_tip(const Prediction& prediction);

// What a run did to one document, for the right end of its row: the action of a success ("已复制"),
// the reason of a skip or failure.
QString outcome_note(const RenameResult& result, std::optional<RenameAction> action);

// The right-end text of a row as painted: its prediction, or its outcome note, or the prediction
// marked NEXT_RUN_MARK when `next_run_shown` and the row holds an outcome.
QString right_text(const QModelIndex& index, bool next_run_shown);

} // namespace preview_rows

// Paints a row as usual, then its prediction right-aligned in grey; both texts are elided so
// neither covers the other.
class PreviewRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether rows holding an outcome also show the next run's prediction.
    void set_next_run_shown(bool shown) { m_next_run_shown = shown; }
    bool next_run_shown() const { return m_next_run_shown; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event,
                   QAbstractItemView* view,
                   const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    bool m_next_run_shown = false;
};
