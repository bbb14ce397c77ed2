/*
 * Runs the main window around one queue of documents. m_queue holds the truth; the list is rebuilt
 * from it, and row i shows its entry i. start_rename() hands a copy of the paths to a worker
 * thread, whose signals come back through m_feed to the slots that update rows, counts and the
 * queue, until rename_finished() closes the run. The steps collected on the way become m_journal,
 * which undo_last_rename() takes back on a second thread. m_run_state keeps runs, undos and
 * previews apart, and changes to the queue or the settings lead to refresh_preview().
 */
#include "app/document_renamer_app.h"

#include "app/config.h"
#include "app/drop_import.h"
#include "app/preview_controller.h"
#include "app/queued_row_item.h"
#include "app/row_tool_tip.h"
#include "app/run_feed.h"
#include "app/run_log_panel.h"
#include "app/undo_last_run.h"
#include "app/window_accessibility.h"
#include "app/window_controls.h"
#include "app/window_fit.h"
#include "app/window_keyboard.h"
#include "base/path_rules.h"
#include "reader/formats.h"
#include "worker/rename_thread.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QFont arial(int point_size, bool bold = false)
{
    QFont font(QStringLiteral("Arial"), point_size);
    font.setBold(bold);
    return font;
}

QLabel* heading(const QString& text, int point_size, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(arial(point_size, bold));
    return label;
}

QPushButton* button(const QString& text, int minimum_height, QWidget* parent)
{
    auto* btn = new QPushButton(text, parent);
    btn->setMinimumHeight(minimum_height);
    return btn;
}

// Success is asked first, then failure. What remains, such as a skipped document, gets the circle.
QString status_mark(const RenameResult& result)
{
    if (result.success)
        return QStringLiteral("✓");
    if (result.status == rename_status::FAILED)
        return QStringLiteral("✗");
    return QStringLiteral("○");
}

} // namespace

DocumentRenamerApp::DocumentRenamerApp()
    : QMainWindow(nullptr)
    , m_output_dir(Config::DEFAULT_OUTPUT_DIR)
    , m_feed(new RunFeed(this))
{
    // The widgets must exist before the feed is connected, because its slots write to them. These
    // connections are made once and serve every run: start_rename() only points the feed at the
    // new worker.
    set_app_icon();
    init_ui();

    connect(m_feed, &RunFeed::progress_update, this, &DocumentRenamerApp::update_progress);
    connect(m_feed, &RunFeed::item_completed, this, &DocumentRenamerApp::update_item_status);
    connect(m_feed, &RunFeed::journal_step, this, &DocumentRenamerApp::record_journal_step);
    connect(m_feed, &RunFeed::finished_signal, this, &DocumentRenamerApp::rename_finished);
    // The end of a batch writes the statistics that update_item_status() put off, and only if a
    // result came in since they were last shown.
    connect(m_feed, &RunFeed::batch_delivered, this, [this] {
        if (m_statistics_stale)
            show_statistics();
    });
}

DocumentRenamerApp::~DocumentRenamerApp()
{
    // Destroying a running QThread aborts the process: ask the worker to stop after the document
    // it is handling, which it finishes whole, and wait for it.
    if (m_rename_thread && m_rename_thread->isRunning()) {
        m_rename_thread->requestInterruption();
        m_rename_thread->wait();
    }
    // An undo under way finishes the file in hand like everything else: it is never cut short.
    if (m_undo_thread)
        m_undo_thread->wait();
}

// The order matters. The menu makes the option actions that the preview reads, the panels make the
// list that the preview works on, and controls() can gather the widgets only when both panels
// stand.
void DocumentRenamerApp::init_ui()
{
    setWindowTitle(QStringLiteral("%1 v%2").arg(Config::APP_NAME, Config::APP_VERSION));
    setGeometry(100, 100, 1000, 700);
    // Comes after the wished-for geometry, since 1000 by 700 may be more than the screen has.
    window_fit::fit_to_screen(this);

    // Before any widget exists, so each is polished once, with the sheet, instead of once without
    // it and again when it arrives.
    set_stylesheet();
    create_menu_bar();
    // Recognising scanned pages or not changes what the preview predicts.
    connect(ocr_action, &QAction::toggled, this, &DocumentRenamerApp::refresh_preview);
    // The title mode and the full-width replacement both change the names predicted, so a toggle
    // starts the preview again.
    connect(smart_title_action, &QAction::toggled, this, &DocumentRenamerApp::refresh_preview);
    connect(full_width_action, &QAction::toggled, this, &DocumentRenamerApp::refresh_preview);

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* central_layout = new QVBoxLayout(central);

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->addWidget(window_fit::scrollable(create_left_panel()));
    splitter->addWidget(create_right_panel());
    // Needs file_list_widget, so it follows create_right_panel(). Until this line m_preview must
    // not be used, which is why nothing above may trigger refresh_preview().
    m_preview = new PreviewController(file_list_widget, this);
    install_name_editing();
    // Shares of the width, not fixed sizes: the splitter scales them to the room it has, about
    // three parts to seven.
    splitter->setSizes({300, 700});
    central_layout->addWidget(splitter);

    statusBar()->showMessage(QStringLiteral("就绪"));

    // Active all the time; stop_rename() itself ignores the key when no run is going on.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this),
            &QShortcut::activated,
            this,
            &DocumentRenamerApp::stop_rename);
    connect(
        new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this, &DocumentRenamerApp::undo_last_rename);

    // Room for the whole left panel on a 1366×768 screen with a taskbar.
    window_fit::tighten_layouts(this, 4, 3);
    const WindowControls all = controls();
    new DropImporter(this, all.select_files_btn);
    window_keyboard::install_shortcuts(this, all);
    window_keyboard::set_tab_order(all);
    describe_for_screen_readers(all);
}

// A copy of the widget pointers for the helpers that set shortcuts, tab order and screen reader
// texts. It is valid only once both panels are built, and a new control has to be entered here to
// reach those helpers.
WindowControls DocumentRenamerApp::controls() const
{
    WindowControls all;
    all.select_files_btn = select_files_btn;
    all.select_folder_btn = select_folder_btn;
    all.clear_list_btn = clear_list_btn;
    all.file_count_label = file_count_label;
    all.output_dir_label = output_dir_label;
    all.select_output_btn = select_output_btn;
    all.keep_original_cb = keep_original_cb;
    all.start_btn = start_btn;
    all.export_btn = export_btn;
    all.undo_btn = undo_btn;
    all.stop_btn = stop_btn;
    all.progress_bar = progress_bar;
    all.current_file_label = current_file_label;
    all.file_list_widget = file_list_widget;
    all.select_all_btn = select_all_btn;
    all.unselect_all_btn = unselect_all_btn;
    all.delete_btn = delete_btn;
    all.stats_text = stats_text;
    // These two belong to the log panel, so it has to exist before they are asked for.
    all.run_log_toggle = run_log_panel->toggle_button();
    all.run_log = run_log_panel->log_view();
    return all;
}

void DocumentRenamerApp::create_menu_bar()
{
    // Added first so that the options stand to the left of the help menu.
    create_options_menu();
    QMenu* help_menu = menuBar()->addMenu(QStringLiteral("帮助(&H)"));

    auto* website_action = new QAction(QStringLiteral("访问官网(&W)"), this);
    connect(website_action, &QAction::triggered, this, [this] { open_website(Config::WEBSITE_URL); });
    help_menu->addAction(website_action);

    auto* help_action = new QAction(QStringLiteral("使用说明(&U)"), this);
    help_action->setShortcut(QKeySequence(QStringLiteral("F1")));
    connect(help_action, &QAction::triggered, this, &DocumentRenamerApp::show_help);
    help_menu->addAction(help_action);

    auto* about_action = new QAction(QStringLiteral("关于(&A)"), this);
    connect(about_action, &QAction::triggered, this, &DocumentRenamerApp::show_about);
    help_menu->addAction(about_action);
}

// Made without a parent, as are the groups inside it. Each becomes the property of the widget it
// is placed in, so none of them is deleted by hand.
QFrame* DocumentRenamerApp::create_left_panel()
{
    auto* panel = new QFrame;
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);

    layout->addWidget(heading(QStringLiteral("功能区域"), 14, true, panel));
    layout->addSpacing(20);
    layout->addWidget(create_file_selection_group());
    layout->addSpacing(20);
    layout->addWidget(create_output_settings_group());
    layout->addSpacing(20);
    layout->addWidget(create_action_group());
    // The stretch takes the spare height, keeping the groups at the top and the list of formats at
    // the bottom.
    layout->addStretch();

    // Written out by hand like the help text, so it has to follow changes to the format table.
    auto* formats_label = new QLabel(QStringLiteral("支持格式: docx, pdf, txt, doc"), panel);
    formats_label->setStyleSheet(QStringLiteral("color: #666; font-size: 11px;"));
    layout->addWidget(formats_label);

    return panel;
}

QFrame* DocumentRenamerApp::create_file_selection_group()
{
    auto* group = new QFrame;
    group->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(group);

    layout->addWidget(heading(QStringLiteral("文件选择"), 11, true, group));
    layout->addSpacing(15);

    select_files_btn = button(QStringLiteral("选择文件"), 40, group);
    // Style sheet selectors and findChild() go by the object name. Renaming one makes such a
    // lookup miss without an error from the compiler.
    select_files_btn->setObjectName(QStringLiteral("select_files_btn"));
    connect(select_files_btn, &QPushButton::clicked, this, &DocumentRenamerApp::select_files);
    layout->addWidget(select_files_btn);
    layout->addSpacing(8);

    select_folder_btn = button(QStringLiteral("选择文件夹"), 40, group);
    select_folder_btn->setObjectName(QStringLiteral("select_folder_btn"));
    connect(select_folder_btn, &QPushButton::clicked, this, &DocumentRenamerApp::select_folder);
    layout->addWidget(select_folder_btn);
    layout->addSpacing(8);

    clear_list_btn = button(QStringLiteral("清空列表"), 40, group);
    clear_list_btn->setObjectName(QStringLiteral("clear_list_btn"));
    connect(clear_list_btn, &QPushButton::clicked, this, &DocumentRenamerApp::clear_file_list);
    layout->addWidget(clear_list_btn);
    layout->addSpacing(8);

    // The same wording that update_file_list_display() writes later, here for the empty queue.
    file_count_label = new QLabel(QStringLiteral("已添加: 0 个文件"), group);
    file_count_label->setObjectName(QStringLiteral("file_count_label"));
    file_count_label->setStyleSheet(QStringLiteral("color: #666;"));
    layout->addWidget(file_count_label);

    return group;
}

QFrame* DocumentRenamerApp::create_output_settings_group()
{
    auto* group = new QFrame;
    group->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(group);

    layout->addWidget(heading(QStringLiteral("输出设置"), 11, true, group));
    layout->addSpacing(10);

    output_dir_label = new QLabel(QStringLiteral("输出目录: ") + m_output_dir, group);
    output_dir_label->setObjectName(QStringLiteral("output_dir_label"));
    // Paths are shown as written, never read as markup.
    output_dir_label->setTextFormat(Qt::PlainText);
    // A long path takes more lines instead of forcing the panel wider.
    output_dir_label->setWordWrap(true);
    output_dir_label->setStyleSheet(QStringLiteral("color: #666; padding: 5px;"));
    layout->addWidget(output_dir_label);

    select_output_btn = button(QStringLiteral("选择输出目录"), 40, group);
    select_output_btn->setObjectName(QStringLiteral("select_output_btn"));
    connect(select_output_btn, &QPushButton::clicked, this, &DocumentRenamerApp::select_output_dir);
    layout->addWidget(select_output_btn);

    keep_original_cb = new QCheckBox(QStringLiteral("保留原文件"), group);
    keep_original_cb->setObjectName(QStringLiteral("keep_original_cb"));
    // Ticked before the signal is connected. The other way round this would call refresh_preview()
    // while m_preview does not exist yet.
    keep_original_cb->setChecked(true);
    keep_original_cb->setToolTip(QStringLiteral("勾选后会在新目录创建副本，不修改原文件"));
    // Copy or move changes what the preview predicts.
    connect(keep_original_cb, &QCheckBox::toggled, this, &DocumentRenamerApp::refresh_preview);
    layout->addWidget(keep_original_cb);

    return group;
}

QFrame* DocumentRenamerApp::create_action_group()
{
    auto* group = new QFrame;
    group->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(group);

    layout->addWidget(heading(QStringLiteral("操作"), 11, true, group));
    layout->addSpacing(10);

    start_btn = button(QStringLiteral("开始重命名"), 50, group);
    start_btn->setObjectName(QStringLiteral("start_btn"));
    start_btn->setFont(arial(12, true));
    connect(start_btn, &QPushButton::clicked, this, &DocumentRenamerApp::start_rename);
    layout->addWidget(start_btn);

    // The undo button shares the export button's row, so the panel is no taller for it.
    auto* after_run_row = new QWidget(group);
    auto* after_run_layout = new QHBoxLayout(after_run_row);
    after_run_layout->setContentsMargins(0, 0, 0, 0);

    export_btn = button(QStringLiteral("导出报告"), 40, after_run_row);
    export_btn->setObjectName(QStringLiteral("export_btn"));
    // There is nothing to report before a run has ended. rename_finished() enables it, while a new
    // run or an emptied list disables it again.
    export_btn->setEnabled(false);
    connect(export_btn, &QPushButton::clicked, this, &DocumentRenamerApp::export_report);
    // The stretch factors share the row two to three between export and undo, so 250 pixels of
    // button width become 100 and 150. They decide alone because both buttons ignore their own
    // preferred width.
    after_run_layout->addWidget(export_btn, 2);

    undo_btn = button(QStringLiteral("撤销上次重命名"), 40, after_run_row);
    undo_btn->setObjectName(QStringLiteral("undo_btn"));
    undo_btn->setToolTip(QStringLiteral("恢复上次重命名前的文件名，删除未被修改的副本 (Ctrl+Z)"));
    connect(undo_btn, &QPushButton::clicked, this, &DocumentRenamerApp::undo_last_rename);
    after_run_layout->addWidget(undo_btn, 3);
    // Nor wider: the row shares the panel's width instead of setting its minimum.
    for (QPushButton* btn : {export_btn, undo_btn})
        btn->setSizePolicy(QSizePolicy::Ignored, btn->sizePolicy().verticalPolicy());
    layout->addWidget(after_run_row);

    return group;
}

QFrame* DocumentRenamerApp::create_right_panel()
{
    auto* panel = new QFrame;
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);

    layout->addWidget(heading(QStringLiteral("预览区域"), 14, true, panel));
    layout->addSpacing(10);
    layout->addWidget(heading(QStringLiteral("处理进度:"), 11, false, panel));

    // Keeps Qt's default range of 0 to 100, which is why update_progress() works out a percentage.
    progress_bar = new QProgressBar(panel);
    progress_bar->setObjectName(QStringLiteral("progress_bar"));
    progress_bar->setMinimumHeight(25);
    auto* progress_row = new QWidget(panel);
    auto* progress_layout = new QHBoxLayout(progress_row);
    progress_layout->setContentsMargins(0, 0, 0, 0);
    progress_layout->addWidget(progress_bar);
    // Shown only while a run goes on.
    stop_btn = button(QStringLiteral("停止"), 25, progress_row);
    stop_btn->setObjectName(QStringLiteral("stop_btn"));
    stop_btn->setToolTip(QStringLiteral("处理完当前文件后停止 (Esc)"));
    stop_btn->hide();
    connect(stop_btn, &QPushButton::clicked, this, &DocumentRenamerApp::stop_rename);
    progress_layout->addWidget(stop_btn);
    layout->addWidget(progress_row);

    current_file_label = new QLabel(QStringLiteral("当前文件: 无"), panel);
    // Shows a file name taken from the disk, so it is plain text like the output directory.
    current_file_label->setObjectName(QStringLiteral("current_file_label"));
    current_file_label->setTextFormat(Qt::PlainText);
    current_file_label->setStyleSheet(QStringLiteral("color: #666; padding: 5px;"));
    layout->addWidget(current_file_label);
    layout->addSpacing(10);

    layout->addWidget(heading(QStringLiteral("文件列表:"), 11, false, panel));

    auto* list_block = new QWidget(panel);
    auto* list_layout = new QVBoxLayout(list_block);
    list_layout->setContentsMargins(0, 0, 0, 0);

    file_list_widget = new QListWidget(list_block);
    file_list_widget->setObjectName(QStringLiteral("file_list_widget"));
    // Every row is one line in one font. Without this hint each row rewritten during a run makes
    // the view measure every row again, which slows a run of thousands of documents to minutes.
    file_list_widget->setUniformItemSizes(true);
    list_layout->addWidget(file_list_widget);
    list_layout->addSpacing(8);

    auto* button_row = new QWidget(list_block);
    auto* row_layout = new QHBoxLayout(button_row);
    row_layout->setContentsMargins(0, 0, 0, 0);

    select_all_btn = button(QStringLiteral("全选"), 35, button_row);
    select_all_btn->setObjectName(QStringLiteral("select_all_btn"));
    connect(select_all_btn, &QPushButton::clicked, this, &DocumentRenamerApp::select_all_files);
    row_layout->addWidget(select_all_btn);
    row_layout->addSpacing(5);

    unselect_all_btn = button(QStringLiteral("全不选"), 35, button_row);
    unselect_all_btn->setObjectName(QStringLiteral("unselect_all_btn"));
    connect(unselect_all_btn, &QPushButton::clicked, this, &DocumentRenamerApp::unselect_all_files);
    row_layout->addWidget(unselect_all_btn);
    row_layout->addSpacing(5);

    delete_btn = button(QStringLiteral("删除选中"), 35, button_row);
    delete_btn->setObjectName(QStringLiteral("delete_btn"));
    connect(delete_btn, &QPushButton::clicked, this, &DocumentRenamerApp::delete_selected_file);
    row_layout->addWidget(delete_btn);

    list_layout->addWidget(button_row);
    layout->addWidget(list_block);

    layout->addWidget(heading(QStringLiteral("处理统计:"), 11, false, panel));

    stats_text = new QTextEdit(panel);
    stats_text->setObjectName(QStringLiteral("stats_text"));
    stats_text->setReadOnly(true);
    // Holds a single line of counts, so the height is capped and the room goes to the file list.
    stats_text->setMaximumHeight(100);
    layout->addWidget(stats_text);

    run_log_panel = new RunLogPanel(panel);
    layout->addWidget(run_log_panel);

    return panel;
}

void DocumentRenamerApp::select_files()
{
    // Cancelling gives an empty list and leaves the queue as it was.
    const QStringList chosen
        = QFileDialog::getOpenFileNames(this, QStringLiteral("选择文档文件"), QString(), formats::dialog_filter());
    if (chosen.isEmpty())
        return;
    // Files listed already are passed over without a message: the answer that names the duplicates
    // is not used here.
    m_queue.add(chosen);
    update_file_list_display();
}

void DocumentRenamerApp::select_folder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择包含文档的文件夹"), QString());
    if (folder.isEmpty())
        return;
    // Only the top level of the folder is read. A folder without suitable documents leaves the
    // queue unchanged.
    m_queue.add(DocumentQueue::documents_in(folder));
    update_file_list_display();
}

// Takes files and folders mixed and returns what was new and what was listed already, so that the
// caller can tell the user.
DocumentQueue::Added DocumentRenamerApp::add_paths(const QStringList& paths)
{
    QStringList documents;
    for (const QString& path : paths) {
        // Made absolute because the queue compares paths as text: a relative and an absolute
        // spelling would otherwise be listed as two documents. A folder contributes its documents,
        // and a path that is neither file nor folder is passed over silently.
        const QFileInfo info(path);
        if (info.isDir())
            documents << DocumentQueue::documents_in(info.absoluteFilePath());
        else if (info.isFile())
            documents << info.absoluteFilePath();
    }
    const DocumentQueue::Added added = m_queue.add(documents);
    update_file_list_display();
    return added;
}

void DocumentRenamerApp::clear_file_list()
{
    m_queue.clear();
    update_file_list_display();
    // The statistics and the export belong to a run over the rows just taken away, so they go with
    // them.
    stats_text->clear();
    export_btn->setEnabled(false);
}

void DocumentRenamerApp::select_all_files()
{
    // A tick only marks a row for removal from the list. A run takes the whole queue, ticked or
    // not.
    for (int row = 0; row < file_list_widget->count(); ++row)
        file_list_widget->item(row)->setCheckState(Qt::Checked);
}

void DocumentRenamerApp::unselect_all_files()
{
    for (int row = 0; row < file_list_widget->count(); ++row)
        file_list_widget->item(row)->setCheckState(Qt::Unchecked);
}

void DocumentRenamerApp::delete_selected_file()
{
    // Row numbers in the list are also row numbers in the queue. They are all gathered before
    // anything is removed, because each removal would shift the rows behind it.
    QList<int> ticked;
    for (int row = 0; row < file_list_widget->count(); ++row) {
        if (file_list_widget->item(row)->checkState() == Qt::Checked)
            ticked.append(row);
    }
    if (ticked.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("请先勾选要删除的文件！"));
        return;
    }
    // No is the default button, so pressing Enter by habit keeps the list. What is removed is the
    // entry in the queue; the file on disk is not touched.
    const QMessageBox::StandardButton answer
        = QMessageBox::question(this,
                                QStringLiteral("确认删除"),
                                QStringLiteral("确定要删除选中的 %1 个文件吗？").arg(ticked.size()),
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_queue.remove_rows(ticked);
    update_file_list_display();
}

void DocumentRenamerApp::select_output_dir()
{
    // Opens at the current output directory; cancelling keeps it.
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("选择输出目录"), m_output_dir);
    if (chosen.isEmpty())
        return;
    m_output_dir = chosen;
    output_dir_label->setText(QStringLiteral("输出目录: ") + m_output_dir);
    // The names already taken in the new folder may differ, so the predictions are made again.
    refresh_preview();
}

// Builds every row anew in the queue's order, which keeps row i and entry i together;
// update_item_status() relies on that. Ticks and the outcomes of an earlier run are lost with the
// old rows.
void DocumentRenamerApp::update_file_list_display()
{
    file_list_widget->clear();
    const QStringList& paths = m_queue.paths();
    for (int i = 0; i < paths.size(); ++i) {
        const QString& path = paths.at(i);
        // Number and name go into one arg() call, so a file name that contains "%1" is not filled
        // in a second time. Numbers shown start at 1, while rows start at 0.
        auto* item = new QueuedRowItem(
            QStringLiteral("%1. %2").arg(QString::number(i + 1), path_rules::file_name(path)), path);
        // Setting a state is also what gives the row its check box; an item without one shows
        // none.
        item->setCheckState(Qt::Unchecked);
        file_list_widget->addItem(item);
    }
    file_count_label->setText(QStringLiteral("已添加: %1 个文件").arg(m_queue.size()));
    // Last, because the preview works on the rows just created.
    refresh_preview();
}

// Asks its questions first and changes nothing until they are answered, so a No leaves the window
// as it was. After that it resets what the last run left, sets up the worker and connects it
// before starting it.
void DocumentRenamerApp::start_rename()
{
    if (m_queue.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("警告"), QStringLiteral("请先添加需要重命名的文件！"));
        return;
    }
    // A copy, since record_journal_step() changes the queue while the run goes on. The worker
    // keeps the paths it was started with.
    const QStringList work_list = m_queue.paths();

    // Known only when the preview of exactly this run has finished.
    if (m_preview->complete_for(preview_inputs(work_list)) && m_preview->only_duplicates()) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this,
            QStringLiteral("确认"),
            QStringLiteral(
                "输出目录中已有这些文件的相同副本，再次运行只会生成重复的副本（如“_1”）。\n\n是否仍要继续？"),
            QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }

    // Unticked means transfer_mode() gives Move, so the originals themselves are changed and the
    // user is asked once more.
    if (!keep_original_cb->isChecked()) {
        const QMessageBox::StandardButton answer
            = QMessageBox::question(this,
                                    QStringLiteral("确认"),
                                    QStringLiteral("此操作将修改原文件名，是否继续？\n\n勾选'保留原文件'可创建副本。"),
                                    QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }

    export_btn->setEnabled(false);
    // From here on the start button is disabled and refresh_preview() returns at once, so neither
    // a second run nor a new preview can begin beside this one.
    set_run_state(RunState::Running);
    // The predictions go stale as soon as files change; the end of the run computes them afresh.
    m_preview->cancel();

    stats_text->clear();
    m_results.clear();
    m_counts = OutcomeCounts();
    // Only the steps of the new run are cleared. m_journal still holds the previous run until this
    // one has changed something.
    m_run_steps.clear();

    // The previous worker has sent its last signal, but its run() may not have returned yet.
    if (m_rename_thread)
        m_rename_thread->wait();
    // The assignment destroys the previous thread object, which is allowed only once that thread
    // has ended; the wait above sees to that.
    m_rename_thread = std::make_unique<RenameThread>(work_list, m_output_dir);
    // OCR, title mode and name style are read through preview_inputs(), the same function that
    // feeds the preview, so the run works with the settings the preview showed. They are fixed
    // here: a menu toggle during the run does not reach the worker.
    m_rename_thread->set_ocr_enabled(preview_inputs(work_list).ocr);
    m_rename_thread->set_title_mode(preview_inputs(work_list).title);
    m_rename_thread->set_transfer_mode(transfer_mode());
    // Names a person typed for single documents, keyed by path.
    m_rename_thread->set_names(m_queue.names());
    m_rename_thread->set_name_style(preview_inputs(work_list).style);

    // The feed and the log are attached before start(), or the first signals would be lost.
    m_feed->follow(m_rename_thread.get());
    run_log_panel->begin_run(m_rename_thread.get());

    m_rename_thread->start();
}

// The one place that turns the state into enabled and disabled controls. Running and Stopping both
// count as renaming; an undo blocks start and undo too, but leaves the rows usable and the start
// button's text alone.
void DocumentRenamerApp::set_run_state(RunState state)
{
    m_run_state = state;
    const bool idle = state == RunState::Idle;
    const bool renaming = state == RunState::Running || state == RunState::Stopping;
    start_btn->setEnabled(idle);
    start_btn->setText(renaming ? QStringLiteral("处理中...") : QStringLiteral("开始重命名"));
    // The rows show the run's outcomes as they come; they are not to be changed under it.
    const QList<QWidget*> row_controls = {select_all_btn, unselect_all_btn, delete_btn, file_list_widget};
    for (QWidget* control : row_controls)
        control->setEnabled(!renaming);
    undo_btn->setEnabled(idle);
    // Outside a rename the stop button is hidden below, so its text and state are set only here.
    // While stopping it stays visible but disabled, to show that the request was taken.
    if (renaming) {
        const bool running = state == RunState::Running;
        stop_btn->setEnabled(running);
        stop_btn->setText(running ? QStringLiteral("停止") : QStringLiteral("正在停止..."));
    }
    stop_btn->setVisible(renaming);
}

void DocumentRenamerApp::update_progress(int current, int total, const QString& filename)
{
    // The quotient first, in double precision: 29 of 50 shows 57, not 58.
    const int percent = total > 0 ? static_cast<int>(static_cast<double>(current) / total * 100) : 0;
    progress_bar->setValue(percent);
    current_file_label->setText(
        QStringLiteral("当前文件: %1 (%2/%3)").arg(filename, QString::number(current), QString::number(total)));
    // Processing events delivers the next queued progress call; processing again from inside it
    // would nest once per document until the stack overflows on a long run. Inside a batch of the
    // feed there is nothing to process: the batch itself returns to the event loop shortly.
    if (m_processing_events || m_feed->delivering())
        return;
    // Puts the flag back on leaving the function, so the next direct call can process events
    // again.
    const QScopedValueRollback<bool> processing(m_processing_events, true);
    // Lets the window repaint and take a click on the stop button between two documents.
    QCoreApplication::processEvents();
}

void DocumentRenamerApp::update_item_status(const RenameResult& result)
{
    // Concatenated, not formatted: a name holding "%1" must stay as it is.
    const QString row_text = status_mark(result) + QStringLiteral(" [") + QString::number(result.index)
        + QStringLiteral("] ") + result.original_name + QStringLiteral(" -> ") + result.new_name;

    // Kept in the order the results arrive and emptied only when the next run starts.
    m_results.append(result);

    // Records count from 1 and rows from 0, so record 1 goes to row 0. A record without a row in
    // the list is still kept and counted.
    const int row = result.index - 1;
    if (row >= 0 && row < file_list_widget->count()) {
        file_list_widget->item(row)->setText(row_text);
        file_list_widget->item(row)->setToolTip(row_tool_tip::for_result(result));
    }

    m_counts.add(result);
    // Within a batch only its last line would be seen; it is written once, when the batch ends.
    if (m_feed->delivering())
        m_statistics_stale = true;
    else
        show_statistics();
}

void DocumentRenamerApp::show_statistics()
{
    // Cleared before writing, so the end of a batch does not write the same line again.
    m_statistics_stale = false;
    stats_text->setPlainText(
        QStringLiteral("成功: %1 | 失败: %2 | 跳过: %3")
            .arg(QString::number(m_counts.success), QString::number(m_counts.fail), QString::number(m_counts.skip)));
}

void DocumentRenamerApp::rename_finished(const RenameStats& stats)
{
    // Filled at the end whatever percentage was reported last.
    progress_bar->setValue(100);

    // Must come before refresh_preview(), which does nothing unless the state is Idle.
    set_run_state(RunState::Idle);
    export_btn->setEnabled(true);
    // A run that changed nothing leaves the one before it to undo.
    if (!m_run_steps.isEmpty())
        m_journal = m_run_steps;
    refresh_preview();

    const QString counts
        = QStringLiteral("成功: %1\n失败: %2\n跳过: %3")
              .arg(QString::number(stats.success), QString::number(stats.fail), QString::number(stats.skip));
    // A stopped run sends fewer records than it was handed documents.
    const int handled = stats.success + stats.fail + stats.skip;
    if (handled < stats.total) {
        QMessageBox::information(this,
                                 QStringLiteral("已停止"),
                                 QStringLiteral("处理已停止！\n\n总文件数: %1\n已处理: %2\n")
                                         .arg(QString::number(stats.total), QString::number(handled))
                                     + counts + QStringLiteral("\n\n未处理的文件保持原样。"));
        statusBar()->showMessage(
            QStringLiteral("处理已停止 - 成功: %1, 失败: %2, 跳过: %3")
                .arg(QString::number(stats.success), QString::number(stats.fail), QString::number(stats.skip)));
        return;
    }

    QMessageBox::information(this,
                             QStringLiteral("完成"),
                             QStringLiteral("处理完成！\n\n总文件数: %1\n").arg(QString::number(stats.total)) + counts);

    statusBar()->showMessage(
        QStringLiteral("处理完成 - 成功: %1, 失败: %2, 跳过: %3")
            .arg(QString::number(stats.success), QString::number(stats.fail), QString::number(stats.skip)));
}

void DocumentRenamerApp::stop_rename()
{
    if (m_run_state != RunState::Running)
        return; // no run in progress, or one stopping already
    // Only a request: the run ends later through rename_finished(), which sets the state back to
    // Idle. Until then Stopping makes a second press do nothing.
    m_rename_thread->request_stop();
    set_run_state(RunState::Stopping);
}

void DocumentRenamerApp::record_journal_step(const JournalStep& step)
{
    // Each step is kept for a later undo and applied to the queue at once, so the queue names a
    // moved document by its new path. The row's text comes separately, with the document's result.
    m_run_steps.append(step);
    m_queue.follow(step);
}

void DocumentRenamerApp::undo_last_rename()
{
    if (m_run_state != RunState::Idle)
        return; // never while a run or another undo changes the same files
    if (!confirm_undo(this, m_journal))
        return;
    // Between runs again once it is done; nothing may start on the same files meanwhile.
    set_run_state(RunState::Undoing);
    // A preview still at work would be reading files that the undo is about to move.
    m_preview->cancel();
    statusBar()->showMessage(QStringLiteral("正在撤销上次重命名..."));
    if (m_undo_thread)
        m_undo_thread->wait();
    // As in start_rename(), the old thread has to be over before this replaces it.
    m_undo_thread = std::make_unique<UndoThread>(m_journal);
    // Connected before the start, with the window as receiver, so undo_finished() runs in the
    // window's thread and may touch widgets.
    connect(m_undo_thread.get(), &UndoThread::undone, this, &DocumentRenamerApp::undo_finished);
    m_undo_thread->start();
}

void DocumentRenamerApp::undo_finished(const QList<UndoOutcome>& outcomes)
{
    // Set first, since refresh_preview() below works only in the Idle state.
    set_run_state(RunState::Idle);
    int undone = 0;
    for (const UndoOutcome& outcome : outcomes) {
        if (outcome.undone) {
            ++undone;
            // Only a step really taken back changes the queue. A document left alone keeps the
            // path the run gave it.
            m_queue.follow_back(outcome.step);
        }
    }
    // Taken back once; what was left alone stays the user's to sort out.
    m_journal.clear();
    refresh_preview();
    report_undo(this, outcomes);
    // What was not restored is the difference: 5 outcomes with 3 undone show 3 and 2.
    statusBar()->showMessage(QStringLiteral("已撤销上次重命名 - 恢复: %1, 未恢复: %2")
                                 .arg(QString::number(undone), QString::number(outcomes.size() - undone)));
}

void DocumentRenamerApp::refresh_preview()
{
    // During a run the rows show its outcomes; its end refreshes the preview.
    if (m_run_state != RunState::Idle)
        return;
    // Hands over a complete set of inputs each time, so a caller only has to say that something
    // changed, not what.
    m_preview->restart(preview_inputs(m_queue.paths()));
}

// The one description of a run, used to make the preview, to check that a finished preview still
// fits, and to set up the worker. A setting that changes names belongs here, or the preview and
// the run would drift apart.
PreviewInputs DocumentRenamerApp::preview_inputs(const QStringList& file_list) const
{
    // Filled by position, so the order must match the fields of PreviewInputs. OCR counts as on
    // only while its action is both enabled and ticked: a tick on a greyed-out action has no
    // effect.
    return {file_list,
            m_output_dir,
            transfer_mode(),
            ocr_action->isEnabled() && ocr_action->isChecked(),
            smart_title_action->isChecked() ? TitleMode::Smart : TitleMode::FirstLine,
            m_queue.names(),
            name_style()};
}

TransferMode DocumentRenamerApp::transfer_mode() const
{
    // Unticked, the originals themselves get the new names: moved rather than copied.
    return keep_original_cb->isChecked() ? TransferMode::Copy : TransferMode::Move;
}
