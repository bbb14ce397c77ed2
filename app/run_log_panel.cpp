/*
 * Shows the diagnostic lines of a run in a log that a button opens and closes. Lines pass from a
 * diagnostic sink, called on the writing thread, through a queued call to append_line on the
 * window's thread, where the widgets may be touched. The worker's signals supply the document
 * names and end the run. begin_run has to be called for each run, since lines arriving outside one
 * are dropped.
 */
#include "app/run_log_panel.h"

#include "base/diagnostics.h"
#include "worker/rename_thread.h"

#include <QPlainTextEdit>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A long run of broken documents stays readable and bounded in memory.
constexpr int MAX_LOG_LINES = 5000;

} // namespace

RunLogPanel::RunLogPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("run_log_panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("run_log_toggle"));
    m_toggle->setText(QStringLiteral("详细信息"));
    m_toggle->setCheckable(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setAutoRaise(true);
    layout->addWidget(m_toggle);

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("run_log"));
    m_log->setReadOnly(true);
    m_log->setTabChangesFocus(true);
    // Beyond this limit the oldest lines are removed, so the count on the button can exceed what
    // the log still holds.
    m_log->setMaximumBlockCount(MAX_LOG_LINES);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setMaximumHeight(120);
    m_log->setVisible(false);
    layout->addWidget(m_log);

    connect(m_toggle, &QToolButton::toggled, this, [this](bool open) {
        m_log->setVisible(open);
        m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    show_count();

    // The readers of a run write on the worker's thread; lines of the window's own thread (the
    // icon search) are not about a document. The others reach the panel queued, in the order written.
    QThread* window_thread = thread();
    // The sink runs on whichever thread writes the line, so it compares threads and posts, leaving
    // widgets and members alone. The id is kept for removing it in the destructor.
    m_sink_id = add_diagnostic_sink([this, window_thread](const QString& line) {
        if (QThread::currentThread() != window_thread)
            QMetaObject::invokeMethod(this, "append_line", Qt::QueuedConnection, Q_ARG(QString, line));
    });
}

RunLogPanel::~RunLogPanel()
{
    remove_diagnostic_sink(m_sink_id);
}

void RunLogPanel::begin_run(const RenameThread* worker)
{
    m_log->clear();
    m_line_count = 0;
    // A name left over from the previous run would otherwise head the first line of this one.
    m_document.clear();
    show_count();
    m_following = true;
    connect(worker, &RenameThread::reading_started, this, &RunLogPanel::note_document);
    // The worker's signals are queued to this thread like its lines, so those it wrote before
    // finishing are still accepted.
    connect(worker, &RenameThread::finished_signal, this, [this] { m_following = false; });
}

// Stores a heading such as "[3/20] a.docx" without showing it, so a document that produces no
// lines leaves no trace in the log.
void RunLogPanel::note_document(int current, int total, const QString& filename)
{
    m_document = QStringLiteral("[%1/%2] ").arg(QString::number(current), QString::number(total)) + filename;
}

void RunLogPanel::append_line(const QString& line)
{
    if (!m_following)
        return;
    // Clearing the name after use puts it above the first line alone; later lines of the same
    // document follow indented.
    if (!m_document.isEmpty()) {
        m_log->appendPlainText(m_document);
        m_document.clear();
    }
    m_log->appendPlainText(QStringLiteral("    ") + line);
    ++m_line_count;
    show_count();
}

void RunLogPanel::show_count()
{
    m_toggle->setToolTip(m_line_count == 0 ? QStringLiteral("读取文档时没有提示信息")
                                           : QStringLiteral("读取文档时的提示信息: %1 条").arg(m_line_count));
}
