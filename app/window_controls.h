#pragma once

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QToolButton;

// The main window's controls, handed to the helpers that give them shortcuts, a tab order,
// descriptions for screen readers and drops, so that none of them looks a control up by name.
struct WindowControls
{
    QPushButton* select_files_btn = nullptr;
    QPushButton* select_folder_btn = nullptr;
    QPushButton* clear_list_btn = nullptr;
    QLabel* file_count_label = nullptr;
    QLabel* output_dir_label = nullptr;
    QPushButton* select_output_btn = nullptr;
    QCheckBox* keep_original_cb = nullptr;
    QPushButton* start_btn = nullptr;
    QPushButton* export_btn = nullptr;
    QPushButton* undo_btn = nullptr;
    QPushButton* stop_btn = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* current_file_label = nullptr;
    QListWidget* file_list_widget = nullptr;
    QPushButton* select_all_btn = nullptr;
    QPushButton* unselect_all_btn = nullptr;
    QPushButton* delete_btn = nullptr;
    QTextEdit* stats_text = nullptr;
    QToolButton* run_log_toggle = nullptr;
    QPlainTextEdit* run_log = nullptr;
};
