/*
 * Turns a prediction or a run's record into the Chinese texts of a list row, and draws one of them
 * at the row's right end. The text functions keep no state; the delegate reads their results back
 * through the index's roles, so the item behind a row has to answer the roles of preview_rows. For
 * painting, right_text picks the string first and the colour is then worked out from that string
 * and the row's roles. Painting and the tool tip share the m_next_run_shown flag, which keeps a
 * row's right end and its tip telling of the same run.
 */
#include "app/preview_rows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

namespace preview_rows {

namespace {

// Empty for None, so callers check that there is an action before they build a phrase around the
// word.
QString verb(RenameAction action)
{
    switch (action) {
    case RenameAction::RenameInPlace:
        return QStringLiteral("重命名");
    case RenameAction::Copy:
        return QStringLiteral("复制");
    case RenameAction::Move:
        return QStringLiteral("移动");
    case RenameAction::None:
        break;
    }
    return {};
}

} // namespace

QString short_text(const Prediction& prediction)
{
    const PlannedStep& step = prediction.step;
    const RenameResult& record = step.record;
    if (step.action != RenameAction::None) {
        QString text = QStringLiteral("→ ") + record.new_name + QStringLiteral("（") + verb(step.action);
        if (record.name_set_by_user)
            text += QStringLiteral("，已手动命名");
        // In the title mode a row says where its name came from.
        if (record.title_source)
            text += QStringLiteral("，") + title_finder::source_word(*record.title_source);
        if (prediction.duplicate)
            text += QStringLiteral("，已有相同副本");
        return text + QStringLiteral("）");
    }
    if (record.status == rename_status::FAILED)
        return QStringLiteral("✗ 将失败（") + record.reason + QStringLiteral("）");
    // Matched against the exact reason text, so rewording that reason where the record is made
    // would quietly turn these rows into the general skip text below.
    if (record.reason == QStringLiteral("文件名已相同"))
        return QStringLiteral("不变（文件名已相同）");
    return QStringLiteral("跳过（") + record.reason + QStringLiteral("）");
}

QString tool_tip(const Prediction& prediction)
{
    const PlannedStep& step = prediction.step;
    QStringList lines;
    if (step.record.status != rename_status::FAILED) {
        // A name set by the user takes precedence over a title source when both are present. The
        // text after the label comes from first_line in all three cases.
        const QString label = step.record.name_set_by_user ? QStringLiteral("名称由你设定: ")
            : step.record.title_source                     ? QStringLiteral("标题: ")
                                                           : QStringLiteral("首行: ");
        lines << label + step.record.first_line;
    }
    if (step.record.title_source) {
        lines << QStringLiteral("名称来源: ") + title_finder::source_word(*step.record.title_source);
        // Both places are filled by a single arg() call, so a title that itself holds "%2" is not
        // filled in a second time.
        for (const title_finder::Choice& other : step.record.title_alternatives)
            lines << QStringLiteral("其他候选: %1（%2）").arg(other.title, title_finder::source_word(other.source));
    }
    if (step.action != RenameAction::None) {
        // The target is appended after arg() has run, which keeps a "%1" in a path as it is.
        lines << QStringLiteral("将%1为: ").arg(verb(step.action)) + step.target;
        if (prediction.duplicate)
            lines << QStringLiteral("输出目录中的“%1”与此文件内容相同").arg(prediction.duplicate_of);
    } else {
        lines << step.record.reason;
    }
    if (!step.record.detail.isEmpty())
        lines << step.record.detail;
    return lines.join(QLatin1Char('\n'));
}

// A success is worded by its action and may carry its reason in brackets; anything else reads as
// the status word, a colon and the reason.
QString outcome_note(const RenameResult& result, std::optional<RenameAction> action)
{
    if (result.success) {
        QString note;
        // An action not yet known counts as None and gives the plain "成功", so the note can be made
        // before the action arrives.
        switch (action.value_or(RenameAction::None)) {
        case RenameAction::RenameInPlace:
            note = QStringLiteral("已原地改名");
            break;
        case RenameAction::Copy:
            note = QStringLiteral("已复制到输出目录");
            break;
        case RenameAction::Move:
            note = QStringLiteral("已移动到输出目录");
            break;
        case RenameAction::None:
            note = QStringLiteral("成功");
            break;
        }
        // A success can carry a word of caution, such as a line recognised by OCR.
        if (!result.reason.isEmpty())
            note += QStringLiteral("（") + result.reason + QStringLiteral("）");
        return note;
    }
    return status_word(result.status) + QStringLiteral("：") + result.reason;
}

// A row without an outcome gives its prediction unmarked, possibly empty. A row with one keeps
// showing it while the next prediction is still empty, even when next_run_shown is set.
QString right_text(const QModelIndex& index, bool next_run_shown)
{
    const QString prediction = index.data(TextRole).toString();
    const QString outcome = index.data(OutcomeRole).toString();
    if (outcome.isEmpty())
        return prediction;
    if (next_run_shown && !prediction.isEmpty())
        return NEXT_RUN_MARK + prediction;
    return outcome;
}

} // namespace preview_rows

void PreviewRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString prediction = preview_rows::right_text(index, m_next_run_shown);
    // With nothing for the right end, the standard painting gives the row's own text the full
    // width.
    if (prediction.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Kept before opt.text is cleared; otherwise the style would draw it across the whole row,
    // under the right-end text.
    const QString own_text = opt.text;
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // Background, selection and tick box as usual, the texts by hand.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -4, 0);
    const QFontMetrics metrics(opt.font);
    // With a width of 500, a gap of 20 and an own text of 400, a prediction of 300 leaves the own
    // text max(300, 180) = 300 and gets 180 itself, elided. A prediction of 100 leaves max(300,
    // 380) = 380. An own text of 120 takes just 120.
    const int own_width = metrics.horizontalAdvance(own_text);
    const int gap = metrics.horizontalAdvance(QStringLiteral("    "));
    // The row's own text keeps at least three fifths of the width; the right end takes what is left.
    const int own_room = qMin(
        own_width, qMax(text_rect.width() * 3 / 5, text_rect.width() - gap - metrics.horizontalAdvance(prediction)));
    const QRect own_rect(text_rect.left(), text_rect.top(), own_room, text_rect.height());
    const QRect prediction_rect(
        own_rect.right() + gap, text_rect.top(), text_rect.right() - own_rect.right() - gap, text_rect.height());

    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(opt.font);
    // The window's style sheet makes selected rows white on blue.
    painter->setPen(selected ? QColor(Qt::white) : opt.palette.color(QPalette::Text));
    // Elided only when it does not fit: eliding measures a little differently from the advance.
    const QString shown_own
        = own_width <= own_rect.width() ? own_text : metrics.elidedText(own_text, Qt::ElideMiddle, own_rect.width());
    // The four extra pixels reach into the gap, so text drawn slightly wider than its measured
    // advance does not lose its edge.
    painter->drawText(own_rect.adjusted(0, 0, 4, 0), Qt::AlignLeft | Qt::AlignVCenter, shown_own);
    // Both tests are needed: a marked text is a prediction although the row holds an outcome, and
    // an unmarked one is a prediction when the row holds none.
    const bool shows_outcome = !prediction.startsWith(preview_rows::NEXT_RUN_MARK)
        && !index.data(preview_rows::OutcomeRole).toString().isEmpty();
    // Grey stays for ordinary predictions and for outcomes that are neither a failure nor a
    // success.
    QColor colour(0x88, 0x88, 0x88);
    if (shows_outcome) {
        const auto status = static_cast<RenameStatus>(index.data(preview_rows::OutcomeStatusRole).toInt());
        if (status == RenameStatus::Failed)
            colour = QColor(0xc6, 0x28, 0x28);
        else if (status == RenameStatus::Success)
            colour = QColor(0x2e, 0x7d, 0x32);
    } else if (index.data(preview_rows::DuplicateRole).toBool()) {
        // Amber also applies to a prediction marked as the next run's, since DuplicateRole
        // describes the prediction and not the outcome.
        colour = QColor(0xb3, 0x6b, 0x00);
    }
    painter->setPen(selected ? QColor(Qt::white) : colour);
    painter->drawText(prediction_rect,
                      Qt::AlignRight | Qt::AlignVCenter,
                      metrics.elidedText(prediction, Qt::ElideMiddle, prediction_rect.width()));
    painter->restore();
}

bool PreviewRowDelegate::helpEvent(QHelpEvent* event,
                                   QAbstractItemView* view,
                                   const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    QString prediction_tip = index.data(preview_rows::ToolTipRole).toString();
    // On a row holding an outcome the prediction is told only once it shows, and as the next run's.
    if (!index.data(preview_rows::OutcomeRole).toString().isEmpty()) {
        if (!m_next_run_shown)
            prediction_tip.clear();
        else if (!prediction_tip.isEmpty())
            prediction_tip = QStringLiteral("再次运行时：\n") + prediction_tip;
    }
    // Without a prediction to tell, the base class handles the event and shows the row's own tool
    // tip.
    if (event->type() != QEvent::ToolTip || prediction_tip.isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Rich text with every value escaped, so a first line that looks like markup shows as written;
    // the row's own tool tip, when it has one, comes first.
    const QString own_tip = index.data(Qt::ToolTipRole).toString();
    // Escaping comes before the line breaks are put in; the other way round the <br> tags would be
    // escaped and show as text.
    QString tip = QStringLiteral("<p style='white-space:pre'>")
        + prediction_tip.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</p>");
    if (!own_tip.isEmpty()) {
        // A tip that is already rich text goes in unchanged, because escaping it would show its
        // tags.
        const QString own = Qt::mightBeRichText(own_tip)
            ? own_tip
            : own_tip.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        tip = own + QStringLiteral("<hr>") + tip;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    // Reports the event as handled, so the tip just shown is not followed by the default one.
    return true;
}
