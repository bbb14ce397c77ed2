#pragma once

#include "app/row_tool_tip.h"

#include <QListWidgetItem>

// A row of the document list. Its tool tip, the document's whole path, is written when first
// asked for: escaping and wrapping twenty thousand paths was half the time of queueing a folder.
// A tool tip set on the row (a finished document's outcome) takes its place.
class QueuedRowItem : public QListWidgetItem
{
public:
    QueuedRowItem(const QString& text, const QString& path)
        : QListWidgetItem(text)
        , m_path(path)
    {
    }

    QVariant data(int role) const override
    {
        if (role == Qt::ToolTipRole) {
            const QVariant own = QListWidgetItem::data(role);
            return own.isValid() ? own : QVariant(row_tool_tip::for_queued(m_path));
        }
        return QListWidgetItem::data(role);
    }

    QListWidgetItem* clone() const override { return new QueuedRowItem(*this); }

private:
    QString m_path;
};
