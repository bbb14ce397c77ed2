#pragma once

#include "worker/batch_preview.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class PreviewRowDelegate;
class PreviewThread;
class QListWidget;

// What a prediction depends on: the run it predicts would be started with exactly these.
struct PreviewInputs
{
    QStringList file_list;
    QString output_dir;
    TransferMode mode = TransferMode::Copy;
    bool ocr = false;
    TitleMode title = TitleMode::FirstLine;
    QHash<QString, QString> names {}; // per path, the name a person gave the document
    NameStyle style {};
    int jobs = 1; // parser processes reading ahead; the predictions are the same whatever it is

    bool operator==(const PreviewInputs& other) const
    {
        return file_list == other.file_list && output_dir == other.output_dir && mode == other.mode && ocr == other.ocr
            && title == other.title && names == other.names && style == other.style;
    }
};

// Keeps the rows of the document list showing what the next run would do. Each restart cancels
// the computation under way (it stops after its document in hand, in the background) and starts
// one for the new list, output directory and mode; results only ever reach the rows of the
// computation they belong to.
class PreviewController : public QObject
{
    Q_OBJECT

public:
    PreviewController(QListWidget* rows, QObject* parent);
    // Waits for every computation still finishing its document.
    ~PreviewController() override;

    void restart(const PreviewInputs& inputs);
    // Stops the computation and takes the predictions off the rows.
    void cancel();

    // Whether rows that show the last run's outcomes also show the predictions, marked as the next
    // run's: not right after a run, only once something it depends on has changed.
    void set_next_run_shown(bool shown);
    bool next_run_shown() const;

    // True when every document of exactly these inputs has its prediction.
    bool complete_for(const PreviewInputs& inputs) const;
    const QList<Prediction>& predictions() const { return m_predictions; }
    // True when the run would write nothing but another copy of files the output directory
    // already holds: at least one duplicate, and no document that would get a name of its own.
    bool only_duplicates() const;

signals:
    void preview_complete();

private:
    void apply(int generation, int first, const QList<Prediction>& group);
    void finish(int generation);
    void clear_rows();
    void release_finished_threads();

    QListWidget* m_rows;
    PreviewRowDelegate* m_delegate;
    std::vector<std::unique_ptr<PreviewThread>> m_threads; // the current one last
    int m_generation = 0;
    PreviewInputs m_inputs;
    QList<Prediction> m_predictions;
    bool m_complete = false;
    bool m_active = false;
};
