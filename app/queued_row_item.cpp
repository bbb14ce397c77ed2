/*
 * Answers a list row's texts on demand from a path, an optional run record and a shared list of
 * predictions, instead of storing them. Whatever was set on the row through the base class wins
 * over the made text. As made texts are not stored, a change in what they are made from has to be
 * announced through touch(), which set_outcome, set_outcome_action and prediction_changed do after
 * updating their state.
 */
#include "app/queued_row_item.h"

#include "app/preview_rows.h"
#include "app/row_tool_tip.h"
#include "base/path_rules.h"

namespace {

// A role of our own whose only use is to tell the view that something a row makes has changed.
constexpr int REVISION_ROLE = Qt::UserRole + 60;

QString status_mark(const RenameResult& result)
{
    if (result.success)
        return QStringLiteral("✓");
    if (result.status == rename_status::FAILED)
        return QStringLiteral("✗");
    return QStringLiteral("○");
}

} // namespace

// Built without a parent list, so the caller has to add the row to one.
QueuedRowItem::QueuedRowItem(int row, const QString& path, const QList<Prediction>* predictions)
    : QListWidgetItem(nullptr, QListWidgetItem::UserType)
    , m_row(row)
    , m_path(path)
    , m_predictions(predictions)
{
}

// The record is copied in depth, as its owner is a unique_ptr, while the predictions pointer is
// shared: a clone reads the same list and needs it to live as long.
QueuedRowItem::QueuedRowItem(const QueuedRowItem& other)
    : QListWidgetItem(other)
    , m_row(other.m_row)
    , m_path(other.m_path)
    , m_predictions(other.m_predictions)
    , m_outcome(other.m_outcome ? std::make_unique<RenameResult>(*other.m_outcome) : nullptr)
    , m_action(other.m_action)
    , m_revision(other.m_revision)
{
}

QueuedRowItem::~QueuedRowItem() = default;

void QueuedRowItem::set_outcome(const RenameResult& result, std::optional<RenameAction> action)
{
    m_outcome = std::make_unique<RenameResult>(result);
    m_action = action;
    // The outcome replaces whatever text or tool tip was set on the row.
    for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
        // Asks the base class for what is stored; data() of this class would return the made text
        // and look set every time. Clearing only stored roles also avoids adding empty entries to
        // the row.
        if (QListWidgetItem::data(role).isValid())
            QListWidgetItem::setData(role, QVariant());
    }
    touch();
}

// The predictions pointer stays, so the row now reads the entry at its new place in the same list.
void QueuedRowItem::reset_to(int row, const QString& path)
{
    m_row = row;
    m_path = path;
    m_outcome.reset();
    m_action.reset();
    for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::CheckStateRole)}) {
        if (QListWidgetItem::data(role).isValid())
            QListWidgetItem::setData(role, QVariant());
    }
}

void QueuedRowItem::set_outcome_action(RenameAction action)
{
    // Without a record there is no note to reword, and an unchanged action needs no repaint.
    if (!m_outcome || m_action == action)
        return;
    m_action = action;
    touch();
}

void QueuedRowItem::prediction_changed()
{
    touch();
}

void QueuedRowItem::touch()
{
    // The base class notifies the view only when a value differs from the stored one, hence a
    // counter that moves on with each call.
    QListWidgetItem::setData(REVISION_ROLE, ++m_revision);
}

const Prediction* QueuedRowItem::prediction() const
{
    // Row 5 of a list holding 5 predictions (0 to 4) has none yet. The pointer returned below is
    // for immediate use, since a change to the list can invalidate it.
    if (!m_predictions || m_row >= m_predictions->size())
        return nullptr;
    return &m_predictions->at(m_row);
}

QVariant QueuedRowItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // The base class keeps display and edit text as one value, so a text set under either role
        // is found here.
        const QVariant own = QListWidgetItem::data(role);
        if (own.isValid())
            return own;
        // Concatenated, not formatted: a name holding "%1" must stay as it is.
        if (m_outcome)
            return status_mark(*m_outcome) + QStringLiteral(" [") + QString::number(m_outcome->index)
                + QStringLiteral("] ") + m_outcome->original_name + QStringLiteral(" -> ") + m_outcome->new_name;
        return QString::number(m_row + 1) + QStringLiteral(". ") + path_rules::file_name(m_path);
    }
    case Qt::ToolTipRole: {
        const QVariant own = QListWidgetItem::data(role);
        if (own.isValid())
            return own;
        return m_outcome ? row_tool_tip::for_result(*m_outcome) : row_tool_tip::for_queued(m_path);
    }
    case Qt::CheckStateRole: {
        // Every row has a tick box, unticked until ticked.
        const QVariant own = QListWidgetItem::data(role);
        return own.isValid() ? own : QVariant(int(Qt::Unchecked));
    }
    case preview_rows::OutcomeRole:
        // An invalid value reads as an empty string in the delegate, which then falls back to the
        // prediction.
        return m_outcome ? QVariant(preview_rows::outcome_note(*m_outcome, m_action)) : QVariant();
    case preview_rows::OutcomeStatusRole:
        return m_outcome ? QVariant(static_cast<int>(m_outcome->status)) : QVariant();
    case preview_rows::TextRole:
        if (const Prediction* known = prediction())
            return preview_rows::short_text(*known);
        return {};
    case preview_rows::ToolTipRole:
        if (const Prediction* known = prediction())
            return preview_rows::tool_tip(*known);
        return {};
    case preview_rows::DuplicateRole:
        if (const Prediction* known = prediction())
            return known->duplicate;
        return {};
    default:
        return QListWidgetItem::data(role);
    }
}
