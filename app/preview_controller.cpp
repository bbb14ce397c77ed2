#include "app/preview_controller.h"

#include "app/preview_rows.h"
#include "worker/preview_thread.h"

#include <QListWidget>
#include <QListWidgetItem>

#include <algorithm>

PreviewController::PreviewController(QListWidget* rows, QObject* parent)
    : QObject(parent)
    , m_rows(rows)
    , m_delegate(new PreviewRowDelegate(rows))
{
    m_rows->setItemDelegate(m_delegate);
}

void PreviewController::set_next_run_shown(bool shown)
{
    if (shown == m_delegate->next_run_shown())
        return;
    m_delegate->set_next_run_shown(shown);
    m_rows->viewport()->update();
}

bool PreviewController::next_run_shown() const
{
    return m_delegate->next_run_shown();
}

PreviewController::~PreviewController()
{
    for (const auto& thread : m_threads)
        thread->requestInterruption();
    for (const auto& thread : m_threads)
        thread->wait();
}

void PreviewController::restart(const PreviewInputs& inputs)
{
    cancel();
    release_finished_threads();
    m_inputs = inputs;
    m_active = true;
    auto thread = std::make_unique<PreviewThread>(
        inputs.file_list, inputs.output_dir, inputs.mode, inputs.ocr, inputs.title, ++m_generation);
    thread->set_names(inputs.names);
    thread->set_name_style(inputs.style);
    connect(thread.get(), &PreviewThread::predicted, this, &PreviewController::apply);
    connect(thread.get(), &PreviewThread::preview_complete, this, &PreviewController::finish);
    thread->start(QThread::LowPriority);
    m_threads.push_back(std::move(thread));
}

void PreviewController::cancel()
{
    if (!m_threads.empty())
        m_threads.back()->requestInterruption();
    // Whatever the cancelled computation still sends carries an old generation and is dropped.
    ++m_generation;
    m_active = false;
    m_complete = false;
    m_predictions.clear();
    clear_rows();
}

bool PreviewController::complete_for(const PreviewInputs& inputs) const
{
    return m_active && m_complete && m_inputs == inputs;
}

bool PreviewController::only_duplicates() const
{
    bool any = false;
    for (const Prediction& prediction : m_predictions) {
        if (prediction.step.action == RenameAction::None)
            continue;
        if (!prediction.duplicate)
            return false;
        any = true;
    }
    return any;
}

void PreviewController::apply(int generation, int first, const QList<Prediction>& group)
{
    if (generation != m_generation || first != m_predictions.size())
        return;
    m_predictions.append(group);
    // Rows are addressed by position, as the run addresses them; the list they show was the one
    // this computation started with, since any rebuild restarts it.
    const int end = std::min(first + static_cast<int>(group.size()), m_rows->count());
    for (int row = first; row < end; ++row) {
        const Prediction& prediction = group.at(row - first);
        QListWidgetItem* item = m_rows->item(row);
        item->setData(preview_rows::DuplicateRole, prediction.duplicate);
        item->setData(preview_rows::ToolTipRole, preview_rows::tool_tip(prediction));
        // Set last: the row repaints once it has everything.
        item->setData(preview_rows::TextRole, preview_rows::short_text(prediction));
    }
}

void PreviewController::finish(int generation)
{
    if (generation != m_generation)
        return;
    m_complete = true;
    emit preview_complete();
}

void PreviewController::clear_rows()
{
    for (int row = 0; row < m_rows->count(); ++row) {
        QListWidgetItem* item = m_rows->item(row);
        if (item->data(preview_rows::TextRole).isNull())
            continue;
        item->setData(preview_rows::TextRole, QVariant());
        item->setData(preview_rows::ToolTipRole, QVariant());
        item->setData(preview_rows::DuplicateRole, QVariant());
    }
}

void PreviewController::release_finished_threads()
{
    // Cancelled computations end on their own after their document in hand.
    m_threads.erase(std::remove_if(m_threads.begin(),
                                   m_threads.end(),
                                   [](const std::unique_ptr<PreviewThread>& thread) { return thread->isFinished(); }),
                    m_threads.end());
}
