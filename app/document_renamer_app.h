#pragma once

#include "app/document_queue.h"
#include "app/run_history.h"
#include "app/window_fit.h"
#include "worker/rename_plan.h"
#include "worker/rename_result.h"
#include "worker/undo_journal.h"
#include "worker/undo_thread.h"

#include <QBitArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class PreviewController;
struct PreviewInputs;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QToolButton;
class RenameThread;
class RunFeed;
class RunLogPanel;
struct WindowControls;

// The application's only window. It owns every piece of state: the queue of documents, the output
// directory, the records of the current or last run and the worker of that run. The worker gets
// copies of the list and the directory and reports back through queued signals only.
class DocumentRenamerApp : public QMainWindow
{
    Q_OBJECT

public:
    DocumentRenamerApp();
    // Waits for a running worker to stop after its current document, so closing mid-run ends cleanly.
    ~DocumentRenamerApp() override;

    const QStringList& file_list() const { return m_queue.paths(); }
    const QString& output_dir() const { return m_output_dir; }
    const QList<RenameResult>& results() const { return m_results; }
    RenameThread* rename_thread() const { return m_rename_thread.get(); }
    // The OCR action, its availability settled.
    QAction* ocr_toggle();
    // "智能标题": names after the document's title rather than its first line.
    QAction* smart_title_toggle() const { return smart_title_action; }
    // "命名格式…": opens the editor of the name pattern.
    QAction* name_pattern_editor() const { return name_pattern_action; }
    // "非法字符替换为全角字符": forbidden characters become full-width rather than "_".
    QAction* full_width_toggle() const { return full_width_action; }
    // The pattern and replacement the next preview and run use.
    NameStyle name_style() const;

    // Queues documents named outside the choosers (the command line, a desktop's "open with"):
    // a file as the file chooser would add it, a folder as the folder chooser would, anything
    // else is passed over. Relative paths are made absolute against the working directory.
    // Returns what was queued and what was listed already.
    DocumentQueue::Added add_paths(const QStringList& paths);

    // Puts the list in this order (the "排序" menu); new documents then join it in that order.
    void sort_list(DocumentQueue::SortKey key);
    DocumentQueue::SortKey sort_key() const { return m_sort_key; }

public slots:
    void set_app_icon();

    void select_files();
    void select_folder();
    void clear_file_list();
    void select_all_files();
    void unselect_all_files();
    void delete_selected_file();
    void select_output_dir();
    void update_file_list_display();

    void start_rename();
    void update_progress(int current, int total, const QString& filename);
    void update_item_status(const RenameResult& result);
    void rename_finished(const RenameStats& stats);

    void export_report();
    // "导出表格 (CSV)…": the last run's records with what was done to each document and where it went.
    void export_table();

    // Lets the person set the name of the document at `row` for the next run, or give it back to
    // its line (double-click, F2). Refused while a run or an undo is going on; true when the
    // editor was shown.
    bool edit_name(int row);

    // Asks the running worker to stop after the document in hand (the stop button, Esc).
    void stop_rename();
    // Takes back the changes of the last run that changed files (its button, Ctrl+Z).
    void undo_last_rename();
    // "撤销以前的运行…": lists the kept runs and takes back the chosen one.
    void undo_older_run();

    void show_help();
    void show_about();
    void open_website(const QString& url);

private:
    // What the window is doing with the queued files; the buttons follow it.
    enum class RunState {
        Idle,
        Running,
        Stopping, // a run asked to stop after its document in hand
        Undoing,
    };

    void init_ui();
    void create_menu_bar();
    void create_options_menu();
    void create_records_menu();
    void settle_ocr_availability();
    // Asks for a new pattern; an accepted one is remembered and the preview follows it.
    void edit_name_pattern();
    QFrame* create_left_panel();
    QFrame* create_file_selection_group();
    QFrame* create_output_settings_group();
    QFrame* create_action_group();
    QFrame* create_right_panel();
    // Double-click and F2 on a row open its name editor.
    void install_name_editing();
    void set_stylesheet();
    // The "排序" menu beside the list's heading, and the line saying what the rows show.
    QWidget* create_list_heading(QWidget* parent);
    // Takes a directory as the output directory: its label, its place in the history, remembered.
    void set_output_dir(const QString& dir);
    void fill_recent_output_dirs();
    // Appends documents to the list in the order the list is kept in, and shows them.
    void queue_documents(const QStringList& documents);
    // Puts the list back in the order chosen, except while a run addresses its rows by position.
    void keep_sorted();
    // Before a run: the output directory exists, or the person has it created; false to stop.
    bool output_dir_ready();
    // Before a run that keeps the originals: those in the output directory are renamed in place,
    // said once with their number; false to stop.
    bool confirm_in_place(const QStringList& work_list);
    // The number of documents of the list that lie in the output directory.
    int count_in_output_dir(const QStringList& work_list) const;
    // What the line above the list says: what the rows and their right ends show now.
    void update_list_legend();
    WindowControls controls() const;
    void record_journal_step(const JournalStep& step);
    void undo_finished(const QList<UndoOutcome>& outcomes);
    // Recomputes the rows' predictions for the list and output directory as they are now. Rows that
    // show the last run's outcomes then show the predictions too, as the next run's: something the
    // prediction depends on has changed.
    void refresh_preview();
    // The same, but outcomes keep their rows to themselves (the end of a run).
    void restart_preview();
    TransferMode transfer_mode() const;
    PreviewInputs preview_inputs(const QStringList& file_list) const;
    // How many parser processes read documents ahead, as the Options menu sets it.
    int reading_processes() const;
    void show_statistics();
    // Enables, names and shows the controls for what the window does now.
    void set_run_state(RunState state);

    DocumentQueue m_queue;
    RunState m_run_state = RunState::Idle;
    QString m_output_dir;
    QList<RenameResult> m_results;
    OutcomeCounts m_counts; // of m_results, kept as they arrive
    bool m_statistics_stale = false; // the statistics line lags m_counts until the batch ends
    std::unique_ptr<RenameThread> m_rename_thread;
    RunFeed* m_feed = nullptr; // the worker's signals, on their way to the slots below in batches
    QList<JournalStep> m_run_steps; // the changes of the current or last run
    QList<JournalStep> m_journal; // what undo takes back: the last run that changed files
    // Per document of the current or last run (at its index less one): the JournalStep::Kind of
    // what it did, or NO_STEP; and whether its record has come.
    static constexpr qint8 NO_STEP = -1;
    QVector<qint8> m_step_kind;
    QBitArray m_has_result;
    bool m_rows_show_outcomes = false; // a run has rewritten rows since the list was last rebuilt
    DocumentQueue::SortKey m_sort_key = DocumentQueue::SortKey::QueueOrder;
    QStringList m_recent_output_dirs; // newest first
    QList<window_fit::Gap> m_left_gaps; // the left panel's gaps, which give way on a short screen
    std::unique_ptr<UndoThread> m_undo_thread;
    run_history::Recorder m_history; // every run's journal, kept in the data folder
    bool m_processing_events = false; // update_progress is inside processEvents()

    QAction* ocr_action = nullptr;
    QAction* smart_title_action = nullptr;
    QAction* name_pattern_action = nullptr;
    QAction* full_width_action = nullptr;
    int m_reading_choice = 0; // 0: the pool's own choice of how many processes
    QString m_name_pattern; // as remembered, "{标题}" in a fresh profile
    bool m_ocr_availability_settled = false;
    QPushButton* select_files_btn = nullptr;
    QPushButton* select_folder_btn = nullptr;
    QPushButton* clear_list_btn = nullptr;
    QLabel* file_count_label = nullptr;
    QLabel* output_dir_label = nullptr;
    QPushButton* select_output_btn = nullptr;
    QToolButton* recent_output_btn = nullptr;
    QCheckBox* include_subfolders_cb = nullptr;
    QToolButton* sort_btn = nullptr;
    QLabel* list_legend_label = nullptr;
    QCheckBox* keep_original_cb = nullptr;
    QPushButton* start_btn = nullptr;
    QPushButton* export_btn = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* current_file_label = nullptr;
    QListWidget* file_list_widget = nullptr;
    QPushButton* select_all_btn = nullptr;
    QPushButton* unselect_all_btn = nullptr;
    QPushButton* delete_btn = nullptr;
    QTextEdit* stats_text = nullptr;
    RunLogPanel* run_log_panel = nullptr;
    QPushButton* stop_btn = nullptr;
    QPushButton* undo_btn = nullptr;
    PreviewController* m_preview = nullptr;
};
