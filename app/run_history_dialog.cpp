/*
 * Shows the kept runs in a list and takes the chosen one back on a second thread. Row n of the
 * tree stands for m_entries[n], so fill() replaces both together and the other methods go from the
 * current row to its entry. undo_selected() loads the journal again, asks, and starts the thread;
 * undo_done() receives the outcomes, marks the journal and accepts the dialog. A non-null m_thread
 * means that an undo is going on, and it blocks a second undo as well as closing.
 */
#include "app/run_history_dialog.h"

#include "app/undo_last_run.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The C locale keeps the digits and the layout the same whatever the system's language.
QString shown_time(const QDateTime& time)
{
    return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString state_text(const run_history::Entry& entry)
{
    if (!entry.problem.isEmpty())
        return QStringLiteral("无法读取");
    if (entry.undone())
        return QStringLiteral("已撤销（%1）").arg(shown_time(entry.undone_at));
    return QStringLiteral("可撤销");
}

bool can_undo(const run_history::Entry& entry)
{
    return entry.problem.isEmpty() && !entry.undone();
}

} // namespace

// Kinds with a count of zero are left out: 25 copies, no renames and 2 moves give "复制 25 个，移动 2
// 个", and no changes at all give an empty text.
QString changes_text(const run_history::Entry& entry)
{
    QStringList parts;
    if (entry.copies > 0)
        parts << QStringLiteral("复制 %1 个").arg(entry.copies);
    if (entry.renames > 0)
        parts << QStringLiteral("原地改名 %1 个").arg(entry.renames);
    if (entry.moves > 0)
        parts << QStringLiteral("移动 %1 个").arg(entry.moves);
    return parts.join(QStringLiteral("，"));
}

RunHistoryDialog::RunHistoryDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("撤销以前的运行"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("最近改动过文件的运行（保留最近 %1 次），选择一次撤销它的改动。"
                                            "只处理那次运行产生、之后未被改动的文件。")
                                 .arg(run_history::KEPT_RUNS),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_runs = new QTreeWidget(this);
    m_runs->setObjectName(QStringLiteral("run_list"));
    m_runs->setRootIsDecorated(false);
    m_runs->setAllColumnsShowFocus(true);
    m_runs->setHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("输出目录"), QStringLiteral("改动"), QStringLiteral("状态")});
    layout->addWidget(m_runs);
    m_state = new QLabel(this);
    m_state->setWordWrap(true);
    layout->addWidget(m_state);

    auto* buttons = new QDialogButtonBox(this);
    // ActionRole leaves the dialog open on a click; it closes only when undo_done() accepts it.
    m_undo_btn = buttons->addButton(QStringLiteral("撤销所选运行"), QDialogButtonBox::ActionRole);
    m_undo_btn->setObjectName(QStringLiteral("undo_run_btn"));
    m_close_btn = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(m_undo_btn, &QPushButton::clicked, this, &RunHistoryDialog::undo_selected);
    connect(buttons, &QDialogButtonBox::rejected, this, &RunHistoryDialog::reject);
    connect(m_runs, &QTreeWidget::currentItemChanged, this, &RunHistoryDialog::follow_selection);
    connect(m_runs, &QTreeWidget::itemActivated, this, &RunHistoryDialog::undo_selected);

    fill();
    resize(760, 420);
}

RunHistoryDialog::~RunHistoryDialog()
{
    // Destroying a QThread that still runs ends the program, so the wait must come before the
    // member goes.
    if (m_thread)
        m_thread->wait();
}

void RunHistoryDialog::fill()
{
    m_entries = run_history::list();
    m_runs->clear();
    for (const run_history::Entry& entry : m_entries) {
        const QString changes = entry.problem.isEmpty()
            ? QStringLiteral("%1 个文件：").arg(entry.documents) + changes_text(entry)
            : QString();
        // An unreadable journal has no time or directory to show, so its path takes the
        // directory's column and the reason goes into the tool tip.
        auto* item = new QTreeWidgetItem(m_runs,
                                         {entry.problem.isEmpty() ? shown_time(entry.started) : QString(),
                                          entry.problem.isEmpty() ? entry.output_dir : entry.path,
                                          changes,
                                          state_text(entry)});
        item->setToolTip(1, entry.problem.isEmpty() ? entry.output_dir : entry.problem);
    }
    m_runs->header()->resizeSections(QHeaderView::ResizeToContents);
    if (m_entries.isEmpty())
        m_state->setText(QStringLiteral("没有可撤销的运行记录。"));
    // The newest run that can still be taken back is the likeliest choice.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (can_undo(m_entries.at(row))) {
            m_runs->setCurrentItem(m_runs->topLevelItem(row));
            break;
        }
    }
    // Needed when no row was chosen above: no selection signal comes then, and the button must
    // still be disabled.
    follow_selection();
}

void RunHistoryDialog::follow_selection()
{
    // -1 stands for no current row, and the tests below check it before they index m_entries.
    const int row = m_runs->currentItem() ? m_runs->indexOfTopLevelItem(m_runs->currentItem()) : -1;
    m_undo_btn->setEnabled(!m_thread && row >= 0 && can_undo(m_entries.at(row)));
    if (row >= 0 && !m_entries.at(row).problem.isEmpty())
        m_state->setText(m_entries.at(row).problem);
    else if (!m_entries.isEmpty())
        m_state->clear();
}

void RunHistoryDialog::undo_selected()
{
    const int row = m_runs->currentItem() ? m_runs->indexOfTopLevelItem(m_runs->currentItem()) : -1;
    // Checked here as well as on the button, because activating a row, for instance by a double
    // click, calls this slot directly.
    if (m_thread || row < 0 || !can_undo(m_entries.at(row)))
        return;
    // A copy, since the message boxes below run their own event loop and fill() replaces
    // m_entries.
    const run_history::Entry entry = m_entries.at(row);
    // Read anew: what is undone is what the file says now, checked as any journal is.
    const std::variant<LoadedJournal, QString> loaded = run_history::load(entry.path);
    if (const auto* problem = std::get_if<QString>(&loaded)) {
        QMessageBox::critical(this, QStringLiteral("错误"), QStringLiteral("无法读取运行记录: %1").arg(*problem));
        return;
    }
    const LoadedJournal& journal = std::get<LoadedJournal>(loaded);
    if (journal.undone_at.isValid()) {
        fill(); // taken back meanwhile, by another window
        return;
    }
    // Steps may be empty while refused ones exist. Answering yes then still marks the run as taken
    // back, and its outcomes include the refused steps.
    const QString plan = journal.steps.isEmpty() ? QStringLiteral("其中没有可以撤销的改动") : undo_plan(journal.steps);
    const QMessageBox::StandardButton answer
        = QMessageBox::question(this,
                                QStringLiteral("撤销以前的运行"),
                                QStringLiteral("将撤销 %1 的运行（输出目录: %2）：%3。\n\n是否继续？")
                                    .arg(shown_time(entry.started), entry.output_dir, plan),
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    // Kept in members because undo_done() is handed only the outcomes of the steps the thread was
    // given.
    m_running = entry.path;
    m_refused = journal.refused;
    m_runs->setEnabled(false);
    m_close_btn->setEnabled(false);
    m_state->setText(QStringLiteral("正在撤销..."));
    m_thread = std::make_unique<UndoThread>(journal.steps);
    // Called after m_thread is set, which is what makes it disable the undo button.
    follow_selection();
    connect(m_thread.get(), &UndoThread::undone, this, &RunHistoryDialog::undo_done);
    m_thread->start();
}

void RunHistoryDialog::undo_done(const QList<UndoOutcome>& outcomes)
{
    // The outcomes can arrive before the thread has quite ended, so it is waited for before its
    // object is destroyed.
    m_thread->wait();
    m_thread.reset();
    // Taken back once, as "撤销上次重命名" takes its run back once; what was left alone stays the
    // user's to sort out.
    if (const auto problem = run_history::mark_undone(m_running))
        QMessageBox::warning(
            this, QStringLiteral("警告"), QStringLiteral("无法在运行记录中记下撤销: %1").arg(*problem));
    m_undone_run = m_running;
    // Refused steps come first, then those the thread tried, so the caller gets one list for the
    // whole run.
    m_outcomes = m_refused + outcomes;
    accept();
}

// Escape and the window's own close button also end up here, so disabling the close button alone
// would not keep the dialog open.
void RunHistoryDialog::reject()
{
    if (m_thread)
        return; // never while files are being put back
    QDialog::reject();
}
