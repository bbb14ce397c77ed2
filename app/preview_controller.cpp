#include "app/preview_controller.h"

#include "app/discard_in_background.h"
#include "app/preview_rows.h"
#include "worker/preview_thread.h"

#include <QListWidget>
#include <QListWidgetItem>
#include <QThreadPool>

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
    // All are asked to stop before any is waited for, so they wind down together. The wait is
    // needed because a QThread must not be destroyed while running.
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
    thread->set_jobs(inputs.jobs);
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
    discard_in_background(m_predictions);
    clear_rows();
}

// False while computing, after a cancel, or when any input differs from those of the last restart.
bool PreviewController::complete_for(const PreviewInputs& inputs) const
{
    return m_active && m_complete && m_inputs == inputs;
}

// Predictions without an action are passed over. One duplicate among such rows gives true; a
// single non-duplicate action, or no action at all, gives false. Only the groups received so far
// are looked at.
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
    // Row i shows entry i (QueuedRowItem), as the run addresses rows by position; the list they
    // show was the one this computation started with, since any rebuild restarts it. The rows make
    // their texts from here when painted, so only those in view cost anything.
    m_predictions.reserve(m_inputs.file_list.size());
    for (Prediction prediction : group) {
        // What only the planning of the step needed; the rows and the questions before a run do not.
        prediction.step.plain_target.clear();
        prediction.step.base_name.clear();
        prediction.step.kept_name.clear();
        prediction.step.extension.clear();
        m_predictions.append(prediction);
    }
    if (first < m_rows->count())
        m_rows->viewport()->update();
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
    // The rows read their predictions from m_predictions, emptied already.
    m_rows->viewport()->update();
}

void PreviewController::release_finished_threads()
{
    // Cancelled computations end on their own after their document in hand. A finished one still
    // holds what it learnt of its batch (every name given out), which took a tenth of a second to
    // free at a hundred thousand documents: it is freed on a pooled thread, connected to nothing
    // here any more and, finished, handling no events.
    const auto finished
        = std::stable_partition(m_threads.begin(), m_threads.end(), [](const std::unique_ptr<PreviewThread>& thread) {
              return !thread->isFinished();
          });
    for (auto thread = finished; thread != m_threads.end(); ++thread) {
        (*thread)->disconnect();
        std::shared_ptr<PreviewThread> doomed(std::move(*thread));
        QThreadPool::globalInstance()->start([doomed]() mutable { doomed.reset(); });
    }
    m_threads.erase(finished, m_threads.end());
}
