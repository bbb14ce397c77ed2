#pragma once

#include "worker/batch_preview.h"

#include <QString>
#include <QStyledItemDelegate>

// How a prediction shows on its row: a short text in a lighter colour at the row's right end, and
// a tool tip with the first line read and the full target. The row's own text is never changed.
namespace preview_rows {

enum Role {
    TextRole = Qt::UserRole + 40, // the short text at the right end; empty while unknown
    ToolTipRole, // the prediction's tool tip, shown after the row's own one
    DuplicateRole, // true when the run would only add another copy
};

QString short_text(const Prediction& prediction);
QString tool_tip(const Prediction& prediction);

} // namespace preview_rows

// Paints a row as usual, then its prediction right-aligned in grey; both texts are elided so
// neither covers the other.
class PreviewRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event,
                   QAbstractItemView* view,
                   const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
