#include "app/document_renamer_app.h"

#include "app/config.h"
#include "worker/rename_thread.h"

DocumentRenamerApp::DocumentRenamerApp()
    : QMainWindow(nullptr)
    , m_output_dir(Config::DEFAULT_OUTPUT_DIR)
{
    set_app_icon();
    init_ui();
}

DocumentRenamerApp::~DocumentRenamerApp()
{
    if (m_rename_thread && m_rename_thread->isRunning()) {
        m_rename_thread->requestInterruption();
        m_rename_thread->wait();
    }
}

void DocumentRenamerApp::init_ui()
{
    setWindowTitle(QStringLiteral("%1 v%2").arg(Config::APP_NAME, Config::APP_VERSION));
    setGeometry(100, 100, 1000, 700);
}

void DocumentRenamerApp::create_menu_bar() { }
QFrame* DocumentRenamerApp::create_left_panel()
{
    return nullptr;
}
QFrame* DocumentRenamerApp::create_file_selection_group()
{
    return nullptr;
}
QFrame* DocumentRenamerApp::create_output_settings_group()
{
    return nullptr;
}
QFrame* DocumentRenamerApp::create_action_group()
{
    return nullptr;
}
QFrame* DocumentRenamerApp::create_right_panel()
{
    return nullptr;
}
void DocumentRenamerApp::set_stylesheet() { }

void DocumentRenamerApp::select_files() { }
void DocumentRenamerApp::select_folder() { }
void DocumentRenamerApp::clear_file_list() { }
void DocumentRenamerApp::select_all_files() { }
void DocumentRenamerApp::unselect_all_files() { }
void DocumentRenamerApp::delete_selected_file() { }
void DocumentRenamerApp::select_output_dir() { }
void DocumentRenamerApp::update_file_list_display() { }

void DocumentRenamerApp::start_rename() { }
void DocumentRenamerApp::update_progress(int, int, const QString&) { }
void DocumentRenamerApp::update_item_status(const RenameResult&) { }
void DocumentRenamerApp::rename_finished(const RenameStats&) { }
