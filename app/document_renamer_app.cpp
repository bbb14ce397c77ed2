#include "app/document_renamer_app.h"

#include "app/config.h"
#include "app/discard_in_background.h"
#include "app/drop_import.h"
#include "app/preview_controller.h"
#include "app/preview_rows.h"
#include "app/queued_row_item.h"
#include "app/run_feed.h"
#include "app/run_log_panel.h"
#include "app/undo_last_run.h"
#include "app/user_choices.h"
#include "app/window_accessibility.h"
#include "app/window_controls.h"
#include "app/window_fit.h"
#include "app/window_keyboard.h"
#include "base/path_rules.h"
#include "reader/formats.h"
#include "worker/file_ops.h"
#include "worker/rename_thread.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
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
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtMath>

#include <optional>
#include <utility>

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

// A text box as high as its text, up to its maximum height: the statistics are one line, and the
// list above them gets the room.
class FittedTextEdit : public QTextEdit
{
public:
    explicit FittedTextEdit(QWidget* parent)
        : QTextEdit(parent)
    {
        setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        // A line of counts needs little room around it.
        document()->setDocumentMargin(2);
        connect(document()->documentLayout(),
                &QAbstractTextDocumentLayout::documentSizeChanged,
                this,
                &FittedTextEdit::updateGeometry);
    }

    QSize sizeHint() const override
    {
        const int text = qMax(qCeil(document()->size().height()),
                              fontMetrics().lineSpacing() + 2 * qCeil(document()->documentMargin()));
        const int height = text + 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
        return {QTextEdit::sizeHint().width(), qMin(height, maximumHeight())};
    }
    QSize minimumSizeHint() const override { return {QTextEdit::minimumSizeHint().width(), sizeHint().height()}; }
};

// DocumentQueue::documents_in on a thread of its own, the window painting and keeping its timers
// meanwhile (a run's rows go on filling): listing a folder of a hundred thousand documents held the
// window a tenth of a second here, longer on a slow disk. Input waits until the listing is back, so
// nothing changes the list under it, and the caller gets the listing as if it had made it itself.
QStringList documents_in_background(const QString& folder, bool subfolders)
{
    QStringList found;
    QEventLoop waiting;
    const std::unique_ptr<QThread> lister(
        QThread::create([&found, folder, subfolders] { found = DocumentQueue::documents_in(folder, subfolders); }));
    QObject::connect(lister.get(), &QThread::finished, &waiting, &QEventLoop::quit, Qt::QueuedConnection);
    lister->start();
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    lister->wait();
    return found;
}

RenameAction action_of(JournalStep::Kind kind)
{
    switch (kind) {
    case JournalStep::Kind::Copied:
        return RenameAction::Copy;
    case JournalStep::Kind::Moved:
        return RenameAction::Move;
    case JournalStep::Kind::Renamed:
        break;
    }
    return RenameAction::RenameInPlace;
}

const QList<QPair<DocumentQueue::SortKey, QString>>& sort_choices()
{
    static const QList<QPair<DocumentQueue::SortKey, QString>> choices = {
        {DocumentQueue::SortKey::QueueOrder, QStringLiteral("按添加顺序")},
        {DocumentQueue::SortKey::Name, QStringLiteral("按名称")},
        {DocumentQueue::SortKey::Type, QStringLiteral("按类型")},
        {DocumentQueue::SortKey::Folder, QStringLiteral("按所在文件夹")},
    };
    return choices;
}

QString sort_key_name(DocumentQueue::SortKey key)
{
    switch (key) {
    case DocumentQueue::SortKey::Name:
        return QStringLiteral("name");
    case DocumentQueue::SortKey::Type:
        return QStringLiteral("type");
    case DocumentQueue::SortKey::Folder:
        return QStringLiteral("folder");
    case DocumentQueue::SortKey::QueueOrder:
        break;
    }
    return {};
}

DocumentQueue::SortKey sort_key_named(const QString& name)
{
    for (const auto& choice : sort_choices()) {
        if (sort_key_name(choice.first) == name)
            return choice.first;
    }
    return DocumentQueue::SortKey::QueueOrder;
}

} // namespace

DocumentRenamerApp::DocumentRenamerApp()
    : QMainWindow(nullptr)
    , m_output_dir(Config::DEFAULT_OUTPUT_DIR)
    , m_feed(new RunFeed(this))
{
    const UserChoices choices = load_user_choices();
    // A directory removed since is not offered again; the default takes its place.
    if (!choices.output_dir.isEmpty() && QFileInfo(choices.output_dir).isDir())
        m_output_dir = choices.output_dir;
    m_recent_output_dirs = choices.recent_output_dirs;
    m_sort_key = sort_key_named(choices.sort_key);

    set_app_icon();
    init_ui();

    if (!choices.window_geometry.isEmpty())
        restoreGeometry(choices.window_geometry);
    // Remembered when the program ends the ordinary way, as the window last stood.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        UserChoices remembered = load_user_choices();
        remembered.window_geometry = saveGeometry();
        save_user_choices(remembered);
    });
    if (choices.ocr) {
        settle_ocr_availability();
        ocr_action->setChecked(ocr_action->isEnabled());
    }
    connect(ocr_action, &QAction::triggered, this, [](bool on) {
        UserChoices remembered = load_user_choices();
        remembered.ocr = on;
        save_user_choices(remembered);
    });

    connect(m_feed, &RunFeed::progress_update, this, &DocumentRenamerApp::update_progress);
    connect(m_feed, &RunFeed::item_completed, this, &DocumentRenamerApp::update_item_status);
    connect(m_feed, &RunFeed::journal_step, this, &DocumentRenamerApp::record_journal_step);
    connect(m_feed, &RunFeed::finished_signal, this, &DocumentRenamerApp::rename_finished);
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

void DocumentRenamerApp::init_ui()
{
    setWindowTitle(QStringLiteral("%1 v%2").arg(Config::APP_NAME, Config::APP_VERSION));
    setGeometry(100, 100, 1000, 700);
    window_fit::fit_to_screen(this);

    // Before any widget exists, so each is polished once, with the sheet, instead of once without
    // it and again when it arrives.
    set_stylesheet();
    create_menu_bar();
    // Recognising scanned pages or not changes what the preview predicts.
    connect(ocr_action, &QAction::toggled, this, &DocumentRenamerApp::refresh_preview);
    connect(smart_title_action, &QAction::toggled, this, &DocumentRenamerApp::refresh_preview);
    connect(full_width_action, &QAction::toggled, this, &DocumentRenamerApp::refresh_preview);

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* central_layout = new QVBoxLayout(central);

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    QScrollArea* left_area = window_fit::scrollable(create_left_panel());
    splitter->addWidget(left_area);
    splitter->addWidget(create_right_panel());
    m_preview = new PreviewController(file_list_widget, this);
    install_name_editing();
    splitter->setSizes({300, 700});
    central_layout->addWidget(splitter);

    statusBar()->showMessage(QStringLiteral("就绪"));

    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this),
            &QShortcut::activated,
            this,
            &DocumentRenamerApp::stop_rename);
    connect(
        new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this, &DocumentRenamerApp::undo_last_rename);

    // Room for the whole left panel on a 1366×768 screen with a taskbar.
    window_fit::tighten_layouts(this, 4, 3);
    // On a short screen (1366×768 with a taskbar, 150 % scaling) the gaps give way before a
    // scroll bar appears.
    window_fit::yield_gaps(left_area, m_left_gaps);
    const WindowControls all = controls();
    new DropImporter(this, all.select_files_btn);
    window_keyboard::install_shortcuts(this, all);
    window_keyboard::set_tab_order(all);
    // Each beside the control it belongs to.
    QWidget::setTabOrder(clear_list_btn, include_subfolders_cb);
    QWidget::setTabOrder(select_output_btn, recent_output_btn);
    QWidget::setTabOrder(stop_btn, sort_btn);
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
    create_options_menu();
    create_records_menu();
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

QFrame* DocumentRenamerApp::create_left_panel()
{
    auto* panel = new QFrame;
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);

    layout->addWidget(heading(QStringLiteral("功能区域"), 14, true, panel));
    m_left_gaps << window_fit::add_gap(layout, 20);
    layout->addWidget(create_file_selection_group());
    m_left_gaps << window_fit::add_gap(layout, 20);
    layout->addWidget(create_output_settings_group());
    m_left_gaps << window_fit::add_gap(layout, 20);
    layout->addWidget(create_action_group());
    layout->addStretch();

    auto* formats_label = new QLabel(QStringLiteral("支持格式: docx, pdf, txt, doc"), panel);
    formats_label->setStyleSheet(QStringLiteral("color: #666; font-size: 11px;"));
    // The line names the four it always has; every format the list takes is a hover away.
    formats_label->setToolTip(QStringLiteral("可添加的文件：%1（按文件内容识别格式）")
                                  .arg(formats::queued_extensions().join(QStringLiteral("、"))));
    layout->addWidget(formats_label);

    return panel;
}

QFrame* DocumentRenamerApp::create_file_selection_group()
{
    auto* group = new QFrame;
    group->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(group);

    layout->addWidget(heading(QStringLiteral("文件选择"), 11, true, group));
    m_left_gaps << window_fit::add_gap(layout, 15);

    select_files_btn = button(QStringLiteral("选择文件"), 40, group);
    select_files_btn->setObjectName(QStringLiteral("select_files_btn"));
    connect(select_files_btn, &QPushButton::clicked, this, &DocumentRenamerApp::select_files);
    layout->addWidget(select_files_btn);
    m_left_gaps << window_fit::add_gap(layout, 8);

    select_folder_btn = button(QStringLiteral("选择文件夹"), 40, group);
    select_folder_btn->setObjectName(QStringLiteral("select_folder_btn"));
    connect(select_folder_btn, &QPushButton::clicked, this, &DocumentRenamerApp::select_folder);
    layout->addWidget(select_folder_btn);
    m_left_gaps << window_fit::add_gap(layout, 8);

    clear_list_btn = button(QStringLiteral("清空列表"), 40, group);
    clear_list_btn->setObjectName(QStringLiteral("clear_list_btn"));
    connect(clear_list_btn, &QPushButton::clicked, this, &DocumentRenamerApp::clear_file_list);
    layout->addWidget(clear_list_btn);
    m_left_gaps << window_fit::add_gap(layout, 8);

    // The count and the folder scan's option share a line, so the panel is no taller for it; where
    // the panel is narrow the count gives way, not the panel's width.
    auto* count_row = new QWidget(group);
    auto* count_layout = new QHBoxLayout(count_row);
    count_layout->setContentsMargins(0, 0, 0, 0);
    file_count_label = new QLabel(QStringLiteral("已添加: 0 个文件"), count_row);
    file_count_label->setObjectName(QStringLiteral("file_count_label"));
    file_count_label->setStyleSheet(QStringLiteral("color: #666;"));
    file_count_label->setSizePolicy(QSizePolicy::Ignored, file_count_label->sizePolicy().verticalPolicy());
    count_layout->addWidget(file_count_label, 1);
    // Off in a fresh profile: a folder gives its top-level documents only.
    include_subfolders_cb = new QCheckBox(QStringLiteral("包含子文件夹"), count_row);
    include_subfolders_cb->setObjectName(QStringLiteral("include_subfolders_cb"));
    include_subfolders_cb->setChecked(load_user_choices().include_subfolders);
    include_subfolders_cb->setToolTip(QStringLiteral("勾选后，选择或拖入的文件夹连同其子文件夹中的文档一起添加"));
    connect(include_subfolders_cb, &QCheckBox::clicked, this, [](bool on) {
        UserChoices remembered = load_user_choices();
        remembered.include_subfolders = on;
        save_user_choices(remembered);
    });
    count_layout->addWidget(include_subfolders_cb);
    layout->addWidget(count_row);

    return group;
}

QFrame* DocumentRenamerApp::create_output_settings_group()
{
    auto* group = new QFrame;
    group->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(group);

    layout->addWidget(heading(QStringLiteral("输出设置"), 11, true, group));
    m_left_gaps << window_fit::add_gap(layout, 10);

    output_dir_label = new QLabel(QStringLiteral("输出目录: ") + m_output_dir, group);
    output_dir_label->setObjectName(QStringLiteral("output_dir_label"));
    // Paths are shown as written, never read as markup.
    output_dir_label->setTextFormat(Qt::PlainText);
    output_dir_label->setWordWrap(true);
    output_dir_label->setStyleSheet(QStringLiteral("color: #666; padding: 5px;"));
    layout->addWidget(output_dir_label);

    // The chooser, and beside it the directories chosen before.
    auto* output_row = new QWidget(group);
    auto* output_layout = new QHBoxLayout(output_row);
    output_layout->setContentsMargins(0, 0, 0, 0);
    select_output_btn = button(QStringLiteral("选择输出目录"), 40, output_row);
    select_output_btn->setObjectName(QStringLiteral("select_output_btn"));
    connect(select_output_btn, &QPushButton::clicked, this, &DocumentRenamerApp::select_output_dir);
    output_layout->addWidget(select_output_btn, 1);
    recent_output_btn = new QToolButton(output_row);
    recent_output_btn->setObjectName(QStringLiteral("recent_output_btn"));
    recent_output_btn->setText(QStringLiteral("▾"));
    recent_output_btn->setToolTip(QStringLiteral("最近使用的输出目录"));
    // A screen reader says what the arrow is for.
    recent_output_btn->setAccessibleName(QStringLiteral("最近使用的输出目录"));
    recent_output_btn->setMinimumSize(32, 40);
    recent_output_btn->setPopupMode(QToolButton::InstantPopup);
    auto* recent_menu = new QMenu(recent_output_btn);
    recent_output_btn->setMenu(recent_menu);
    connect(recent_menu, &QMenu::aboutToShow, this, &DocumentRenamerApp::fill_recent_output_dirs);
    output_layout->addWidget(recent_output_btn);
    layout->addWidget(output_row);

    keep_original_cb = new QCheckBox(QStringLiteral("保留原文件"), group);
    keep_original_cb->setObjectName(QStringLiteral("keep_original_cb"));
    // Ticked in a fresh profile; what the person clicked last time otherwise.
    keep_original_cb->setChecked(load_user_choices().keep_original);
    connect(keep_original_cb, &QCheckBox::clicked, this, [](bool on) {
        UserChoices remembered = load_user_choices();
        remembered.keep_original = on;
        save_user_choices(remembered);
    });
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
    m_left_gaps << window_fit::add_gap(layout, 10);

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
    export_btn->setEnabled(false);
    connect(export_btn, &QPushButton::clicked, this, &DocumentRenamerApp::export_report);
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
    // Close rows: the list takes what the others leave.
    layout->setSpacing(2);

    layout->addWidget(heading(QStringLiteral("预览区域"), 14, true, panel));
    layout->addSpacing(10);
    layout->addWidget(heading(QStringLiteral("处理进度:"), 11, false, panel));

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
    current_file_label->setObjectName(QStringLiteral("current_file_label"));
    current_file_label->setTextFormat(Qt::PlainText);
    current_file_label->setStyleSheet(QStringLiteral("color: #666; padding: 5px;"));
    layout->addWidget(current_file_label);
    layout->addSpacing(10);

    layout->addWidget(create_list_heading(panel));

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

    stats_text = new FittedTextEdit(panel);
    stats_text->setObjectName(QStringLiteral("stats_text"));
    stats_text->setReadOnly(true);
    stats_text->setMaximumHeight(100);
    layout->addWidget(stats_text);

    run_log_panel = new RunLogPanel(panel);
    layout->addWidget(run_log_panel);

    return panel;
}

void DocumentRenamerApp::select_files()
{
    const QStringList chosen
        = QFileDialog::getOpenFileNames(this, QStringLiteral("选择文档文件"), QString(), formats::dialog_filter());
    if (chosen.isEmpty())
        return;
    queue_documents(chosen);
}

void DocumentRenamerApp::select_folder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择包含文档的文件夹"), QString());
    if (folder.isEmpty())
        return;
    queue_documents(documents_in_background(folder, include_subfolders_cb->isChecked()));
}

void DocumentRenamerApp::queue_documents(const QStringList& documents)
{
    m_queue.add(documents);
    keep_sorted();
    update_file_list_display();
}

void DocumentRenamerApp::keep_sorted()
{
    // While a run goes on its outcomes find their rows by position: what is added then is appended,
    // and takes its place in the order with the next sort or addition after the run.
    const bool renaming = m_run_state == RunState::Running || m_run_state == RunState::Stopping;
    if (m_sort_key != DocumentQueue::SortKey::QueueOrder && !renaming)
        m_queue.sort(m_sort_key);
}

void DocumentRenamerApp::sort_list(DocumentQueue::SortKey key)
{
    // The rows show a run's outcomes by position while it goes on.
    if (m_run_state == RunState::Running || m_run_state == RunState::Stopping)
        return;
    m_sort_key = key;
    UserChoices remembered = load_user_choices();
    remembered.sort_key = sort_key_name(key);
    save_user_choices(remembered);
    for (QAction* action : sort_btn->menu()->actions())
        action->setChecked(action->data().toInt() == static_cast<int>(key));
    m_queue.sort(key);
    update_file_list_display();
}

DocumentQueue::Added DocumentRenamerApp::add_paths(const QStringList& paths)
{
    QStringList documents;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            documents << documents_in_background(info.absoluteFilePath(), include_subfolders_cb->isChecked());
        else if (info.isFile())
            documents << info.absoluteFilePath();
    }
    const DocumentQueue::Added added = m_queue.add(documents);
    keep_sorted();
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
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("选择输出目录"), m_output_dir);
    if (chosen.isEmpty())
        return;
    set_output_dir(chosen);
    refresh_preview();
}

void DocumentRenamerApp::set_output_dir(const QString& dir)
{
    m_output_dir = dir;
    output_dir_label->setText(QStringLiteral("输出目录: ") + m_output_dir);
    m_recent_output_dirs = with_recent_dir(m_recent_output_dirs, dir);
    UserChoices remembered = load_user_choices();
    remembered.output_dir = dir;
    remembered.recent_output_dirs = m_recent_output_dirs;
    save_user_choices(remembered);
}

void DocumentRenamerApp::fill_recent_output_dirs()
{
    QMenu* menu = recent_output_btn->menu();
    menu->clear();
    if (m_recent_output_dirs.isEmpty()) {
        menu->addAction(QStringLiteral("（还没有选择过输出目录）"))->setEnabled(false);
        return;
    }
    for (const QString& dir : m_recent_output_dirs) {
        const bool there = QFileInfo(dir).isDir();
        QAction* action = menu->addAction(there ? dir : dir + QStringLiteral("（不存在）"));
        action->setCheckable(true);
        action->setChecked(dir == m_output_dir);
        connect(action, &QAction::triggered, this, [this, dir] {
            if (dir == m_output_dir)
                return;
            set_output_dir(dir);
            refresh_preview();
        });
    }
}

QWidget* DocumentRenamerApp::create_list_heading(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->addWidget(heading(QStringLiteral("文件列表:"), 11, false, row));

    list_legend_label = new QLabel(row);
    list_legend_label->setObjectName(QStringLiteral("list_legend_label"));
    list_legend_label->setTextFormat(Qt::PlainText);
    list_legend_label->setStyleSheet(QStringLiteral("color: #666; font-size: 12px;"));
    // Never wider than the room it has: the list's width is the window's choice.
    list_legend_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row_layout->addWidget(list_legend_label, 1);

    sort_btn = new QToolButton(row);
    sort_btn->setObjectName(QStringLiteral("sort_btn"));
    sort_btn->setText(QStringLiteral("排序 ▾"));
    sort_btn->setToolTip(QStringLiteral("列表的顺序即处理的顺序：重名时后处理的文件得到“_1”"));
    sort_btn->setAccessibleName(QStringLiteral("排序"));
    sort_btn->setPopupMode(QToolButton::InstantPopup);
    sort_btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(sort_btn);
    auto* group = new QActionGroup(menu);
    for (const auto& choice : sort_choices()) {
        QAction* action = menu->addAction(choice.second);
        action->setCheckable(true);
        action->setData(static_cast<int>(choice.first));
        action->setChecked(choice.first == m_sort_key);
        group->addAction(action);
        const DocumentQueue::SortKey key = choice.first;
        connect(action, &QAction::triggered, this, [this, key] { sort_list(key); });
    }
    sort_btn->setMenu(menu);
    row_layout->addWidget(sort_btn);
    return row;
}

void DocumentRenamerApp::update_list_legend()
{
    QString text;
    if (m_queue.isEmpty())
        text.clear();
    else if (!m_rows_show_outcomes)
        text = QStringLiteral("右侧灰字：开始后各文件将如何处理");
    else if (m_preview->next_run_shown())
        text = QStringLiteral("✓ ○ ✗ 为上次结果；“下次：”为再次运行时的预测");
    else if (m_results.size() < m_queue.size())
        // A stopped run, or documents added since: the rows it did not reach show their prediction.
        text = QStringLiteral("本次结果：✓ 成功  ○ 跳过  ✗ 失败；其余行右侧灰字为预测");
    else
        text = QStringLiteral("本次结果：✓ 成功  ○ 跳过  ✗ 失败");
    list_legend_label->setText(text);
    list_legend_label->setToolTip(text);
}

void DocumentRenamerApp::update_file_list_display()
{
    const QStringList& paths = m_queue.paths();
    if (!paths.isEmpty() && file_list_widget->count() == paths.size()) {
        // As many rows as entries (an undo, a sort): each row is made the new row of its entry, as
        // removing and adding them would leave them, without freeing and making every row again.
        {
            const QSignalBlocker quiet(file_list_widget->model());
            for (int i = 0; i < paths.size(); ++i)
                static_cast<QueuedRowItem*>(file_list_widget->item(i))->reset_to(i, paths.at(i));
        }
        file_list_widget->reset();
        file_list_widget->scrollToTop();
    } else {
        file_list_widget->clear();
        {
            // The view hears of the rows once, as a new list, rather than of each row as it comes:
            // a hundred thousand rows told one by one held the window for tens of milliseconds. The
            // list is empty until then, so no selection or current row has to follow the insertions.
            const QSignalBlocker quiet(file_list_widget->model());
            // The rows make their texts when shown; built here is only what each row is of.
            for (int i = 0; i < paths.size(); ++i) {
                // Unticked without being told: a row holds no value of its own until it has one.
                file_list_widget->addItem(new QueuedRowItem(i, paths.at(i), &m_preview->predictions()));
            }
        }
        if (!paths.isEmpty())
            file_list_widget->reset();
    }
    file_count_label->setText(QStringLiteral("已添加: %1 个文件").arg(m_queue.size()));
    m_rows_show_outcomes = false;
    refresh_preview();
    update_list_legend();
}

void DocumentRenamerApp::start_rename()
{
    if (m_queue.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("警告"), QStringLiteral("请先添加需要重命名的文件！"));
        return;
    }
    const QStringList work_list = m_queue.paths();

    if (!output_dir_ready())
        return;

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

    if (!keep_original_cb->isChecked()) {
        QMessageBox box(QMessageBox::Question,
                        QStringLiteral("确认"),
                        QStringLiteral("此操作将修改原文件名，是否继续？\n\n勾选'保留原文件'可创建副本。"),
                        QMessageBox::Yes | QMessageBox::No,
                        this);
        box.setDefaultButton(QMessageBox::No);
        // The specified question stays as it is; how many files go where is told below it.
        const int in_place = count_in_output_dir(work_list);
        const int moved = work_list.size() - in_place;
        QStringList details;
        if (in_place > 0)
            details << QStringLiteral("其中 %1 个文件位于输出目录中，将直接改名。").arg(in_place);
        if (moved > 0)
            details << QStringLiteral("%1 个文件将改名并移动到输出目录：").arg(moved) << m_output_dir;
        box.setInformativeText(details.join(QLatin1Char('\n')));
        if (box.exec() != QMessageBox::Yes)
            return;
    } else if (!confirm_in_place(work_list)) {
        return;
    }

    export_btn->setEnabled(false);
    set_run_state(RunState::Running);
    // The predictions go stale as soon as files change; the end of the run computes them afresh.
    m_preview->cancel();

    stats_text->clear();
    discard_in_background(m_results);
    // Flat, one entry per document: a table of a hundred thousand took megabytes.
    m_step_kind = QVector<qint8>(work_list.size(), NO_STEP);
    m_has_result = QBitArray(work_list.size());
    m_counts = OutcomeCounts();
    discard_in_background(m_run_steps);

    // The previous worker has sent its last signal, but its run() may not have returned yet.
    if (m_rename_thread)
        m_rename_thread->wait();
    m_rename_thread = std::make_unique<RenameThread>(work_list, m_output_dir);
    m_rename_thread->set_ocr_enabled(preview_inputs(work_list).ocr);
    m_rename_thread->set_title_mode(preview_inputs(work_list).title);
    m_rename_thread->set_transfer_mode(transfer_mode());
    m_rename_thread->set_names(m_queue.names());
    m_rename_thread->set_name_style(preview_inputs(work_list).style);
    m_rename_thread->set_jobs(reading_processes());

    // Kept in the history, so the run can be taken back later; a run goes on without it.
    m_rename_thread->set_journal(m_history.begin(work_list, m_output_dir));
    m_feed->follow(m_rename_thread.get());
    run_log_panel->begin_run(m_rename_thread.get());

    m_rename_thread->start();
}

void DocumentRenamerApp::set_run_state(RunState state)
{
    m_run_state = state;
    const bool idle = state == RunState::Idle;
    const bool renaming = state == RunState::Running || state == RunState::Stopping;
    start_btn->setEnabled(idle);
    start_btn->setText(renaming ? QStringLiteral("处理中...") : QStringLiteral("开始重命名"));
    // The rows show the run's outcomes as they come; they are not to be changed under it.
    const QList<QWidget*> row_controls = {select_all_btn, unselect_all_btn, delete_btn, file_list_widget, sort_btn};
    for (QWidget* control : row_controls)
        control->setEnabled(!renaming);
    undo_btn->setEnabled(idle);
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
    const int row = result.index - 1;
    if (row >= 0 && row < m_has_result.size())
        m_has_result.setBit(row);
    m_results.append(result);

    if (row >= 0 && row < file_list_widget->count()) {
        const qint8 kind = row < m_step_kind.size() ? m_step_kind.at(row) : NO_STEP;
        const std::optional<RenameAction> action = kind == NO_STEP
            ? std::nullopt
            : std::optional<RenameAction>(action_of(static_cast<JournalStep::Kind>(kind)));
        // The row's text becomes "{mark} [{index}] {original_name} -> {new_name}", its tool tip the
        // record, its right end the outcome note.
        static_cast<QueuedRowItem*>(file_list_widget->item(row))->set_outcome(result, action);
        if (!m_rows_show_outcomes) {
            m_rows_show_outcomes = true;
            update_list_legend();
        }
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
    // A stopped run sends fewer records than it was handed documents.
    const int handled = stats.success + stats.fail + stats.skip;
    // A stopped run's bar stays where it stopped: the share of documents handled.
    progress_bar->setValue(handled < stats.total && stats.total > 0
                               ? static_cast<int>(static_cast<double>(handled) / stats.total * 100)
                               : 100);

    set_run_state(RunState::Idle);
    export_btn->setEnabled(true);
    if (m_rename_thread)
        m_rename_thread->wait(); // nothing writes to its journal any more
    m_history.end();
    if (m_rename_thread && m_rename_thread->journal_failure())
        QMessageBox::warning(this, QStringLiteral("警告"), m_rename_thread->journal_failure()->message);
    // A run that changed nothing leaves the one before it to undo.
    if (!m_run_steps.isEmpty())
        m_journal = m_run_steps;
    // Computed for the next start's questions, shown on the rows only once something changes.
    restart_preview();
    update_list_legend();

    const QString counts
        = QStringLiteral("成功: %1\n失败: %2\n跳过: %3")
              .arg(QString::number(stats.success), QString::number(stats.fail), QString::number(stats.skip));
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
    m_run_steps.append(step);
    m_queue.follow(step);
    const int row = step.index - 1;
    if (row >= 0 && row < m_step_kind.size())
        m_step_kind[row] = static_cast<qint8>(step.kind);
    // The step may come after its record: the row then learns what was done now.
    if (row >= 0 && row < m_has_result.size() && m_has_result.testBit(row) && row < file_list_widget->count())
        static_cast<QueuedRowItem*>(file_list_widget->item(row))->set_outcome_action(action_of(step.kind));
}

void DocumentRenamerApp::undo_last_rename()
{
    if (m_run_state != RunState::Idle)
        return; // never while a run or another undo changes the same files
    if (!confirm_undo(this, m_journal))
        return;
    // Between runs again once it is done; nothing may start on the same files meanwhile.
    set_run_state(RunState::Undoing);
    m_preview->cancel();
    statusBar()->showMessage(QStringLiteral("正在撤销上次重命名..."));
    if (m_undo_thread)
        m_undo_thread->wait();
    m_undo_thread = std::make_unique<UndoThread>(m_journal);
    connect(m_undo_thread.get(), &UndoThread::undone, this, &DocumentRenamerApp::undo_finished);
    m_undo_thread->start();
    m_history.last_run_undone();
}

void DocumentRenamerApp::undo_finished(const QList<UndoOutcome>& outcomes)
{
    set_run_state(RunState::Idle);
    int undone = 0;
    for (const UndoOutcome& outcome : outcomes) {
        if (outcome.undone) {
            ++undone;
            m_queue.follow_back(outcome.step);
        }
    }
    // Taken back once; what was left alone stays the user's to sort out. The run is taken back:
    // its outcomes, counts and report no longer say what is on disk. The rows are queued rows
    // again, with the preview of a run from here. Both are freed once the rows are rebuilt:
    // freeing them meanwhile on another thread slowed the rebuilding.
    QList<JournalStep> taken_back = std::exchange(m_journal, {});
    QList<RenameResult> outcomes_undone = std::exchange(m_results, {});
    m_step_kind.clear();
    m_has_result.clear();
    m_counts = OutcomeCounts();
    stats_text->clear();
    export_btn->setEnabled(false);
    progress_bar->reset();
    current_file_label->setText(QStringLiteral("当前文件: 无"));
    update_file_list_display();
    report_undo(this, outcomes);
    // Worded by what was done: copies deleted, names changed back, files moved back.
    QString message = QStringLiteral("已撤销上次重命名 - ") + undo_summary(count_undo(outcomes));
    if (undone < outcomes.size())
        message += QStringLiteral("；%1 个文件未恢复").arg(outcomes.size() - undone);
    statusBar()->showMessage(message);
    discard_in_background(taken_back);
    discard_in_background(outcomes_undone);
    // The outcomes are the signal's only copy, freed here once this returns: kept a turn longer and
    // freed on a pooled thread instead.
    QTimer::singleShot(0, this, [held = outcomes]() mutable { discard_in_background(held); });
}

void DocumentRenamerApp::refresh_preview()
{
    // During a run the rows show its outcomes; its end refreshes the preview.
    if (m_run_state != RunState::Idle)
        return;
    m_preview->set_next_run_shown(true);
    m_preview->restart(preview_inputs(m_queue.paths()));
    update_list_legend();
}

void DocumentRenamerApp::restart_preview()
{
    if (m_run_state != RunState::Idle)
        return;
    m_preview->set_next_run_shown(false);
    m_preview->restart(preview_inputs(m_queue.paths()));
}

int DocumentRenamerApp::count_in_output_dir(const QStringList& work_list) const
{
    // One look at the disk per folder, not per document.
    QHash<QString, bool> in_output;
    int count = 0;
    for (const QString& path : work_list) {
        const QString folder = path_rules::directory(path);
        auto known = in_output.find(folder);
        if (known == in_output.end())
            known = in_output.insert(folder, file_ops::same_directory(folder, m_output_dir));
        if (known.value())
            ++count;
    }
    return count;
}

bool DocumentRenamerApp::confirm_in_place(const QStringList& work_list)
{
    const int in_place = count_in_output_dir(work_list);
    if (in_place == 0)
        return true;
    QMessageBox box(
        QMessageBox::Question,
        QStringLiteral("确认"),
        QStringLiteral("其中 %1 个文件位于输出目录中，将直接改名，不会为它们保留原文件。\n\n是否继续？").arg(in_place),
        QMessageBox::Yes | QMessageBox::No,
        this);
    box.setDefaultButton(QMessageBox::No);
    box.setInformativeText(QStringLiteral("输出目录：%1\n“保留原文件”只为输出目录以外的文件创建副本；"
                                          "要保留这些原文件，请另选一个输出目录。")
                               .arg(m_output_dir));
    return box.exec() == QMessageBox::Yes;
}

bool DocumentRenamerApp::output_dir_ready()
{
    const QFileInfo info(m_output_dir);
    if (info.isDir())
        return true;
    if (info.exists()) {
        QMessageBox::critical(this,
                              QStringLiteral("错误"),
                              QStringLiteral("输出目录不可用: %1 不是文件夹，请另选输出目录。").arg(m_output_dir));
        return false;
    }
    QMessageBox box(QMessageBox::Question,
                    QStringLiteral("输出目录不存在"),
                    QStringLiteral("输出目录不存在：\n%1\n\n是否创建该目录并继续？").arg(m_output_dir),
                    QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setDefaultButton(QMessageBox::No);
    box.setInformativeText(QStringLiteral("选择“否”可以先用“选择输出目录”另选一个目录。"));
    if (box.exec() != QMessageBox::Yes)
        return false;
    if (!QDir().mkpath(m_output_dir) || !QFileInfo(m_output_dir).isDir()) {
        QMessageBox::critical(this, QStringLiteral("错误"), QStringLiteral("无法创建输出目录: %1").arg(m_output_dir));
        return false;
    }
    refresh_preview();
    return true;
}

PreviewInputs DocumentRenamerApp::preview_inputs(const QStringList& file_list) const
{
    return {file_list,
            m_output_dir,
            transfer_mode(),
            ocr_action->isEnabled() && ocr_action->isChecked(),
            smart_title_action->isChecked() ? TitleMode::Smart : TitleMode::FirstLine,
            m_queue.names(),
            name_style(),
            reading_processes()};
}

TransferMode DocumentRenamerApp::transfer_mode() const
{
    // Unticked, the originals themselves get the new names: moved rather than copied.
    return keep_original_cb->isChecked() ? TransferMode::Copy : TransferMode::Move;
}
