// Setting a document's name by hand, before a run.
#include "app/document_renamer_app.h"

#include "app/name_dialog.h"
#include "app/preview_controller.h"
#include "base/path_rules.h"

#include <QAction>
#include <QKeySequence>
#include <QListWidget>
#include <QListWidgetItem>

namespace {

// Whether the prediction names the document after a line: "（空）" and "无法读取" are words of
// ours, not titles.
bool names_after_a_line(const RenameResult& record)
{
    return record.status != rename_status::FAILED && record.first_line != QStringLiteral("（空）");
}

// The titles a prediction found: the one it would use first, then the others. A document whose
// lines read as no title offers them all the same, for the person to take.
QVector<title_finder::Choice> titles_found(const RenameResult& record)
{
    QVector<title_finder::Choice> titles;
    if (!names_after_a_line(record))
        return record.title_alternatives;
    titles.append({record.first_line, record.title_source.value_or(title_finder::Source::FirstLine)});
    titles += record.title_alternatives;
    return titles;
}

} // namespace

void DocumentRenamerApp::install_name_editing()
{
    connect(file_list_widget, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        edit_name(file_list_widget->row(item));
    });
    // On the list only, like Delete; F1 and F5 belong to the window.
    auto* action = new QAction(file_list_widget);
    action->setShortcut(QKeySequence(Qt::Key_F2));
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, [this] { edit_name(file_list_widget->currentRow()); });
    file_list_widget->addAction(action);
}

bool DocumentRenamerApp::edit_name(int row)
{
    // The rows show a run's outcomes while it goes on; an undo changes the same files.
    if (m_run_state != RunState::Idle || row < 0 || row >= m_queue.size())
        return false;
    const QString path = m_queue.paths().at(row);
    const QString given = m_queue.name_of(path);
    QVector<title_finder::Choice> offered = m_queue.offered_titles_of(path);
    bool would_name = true; // the run would give the first title offered
    const QList<Prediction>& predictions = m_preview->predictions();
    if (row < predictions.size() && predictions.at(row).step.source == path
        && !predictions.at(row).step.record.name_set_by_user) {
        offered = titles_found(predictions.at(row).step.record);
        would_name = names_after_a_line(predictions.at(row).step.record);
    }
    const QString current
        = !given.isEmpty() ? given : (would_name && !offered.isEmpty() ? offered.first().title : QString());

    NameDialog dialog(path_rules::file_name(path), current, offered, this);
    if (dialog.exec() != QDialog::Accepted)
        return true;
    // The list cannot change under a modal editor, but the window may have started closing.
    if (m_run_state != RunState::Idle || !m_queue.contains(path))
        return true;
    m_queue.set_name(path, dialog.name(), offered);
    if (m_queue.name_of(path) != given)
        refresh_preview();
    return true;
}
