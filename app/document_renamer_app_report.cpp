// The window's report and table export, and its history of runs.
#include "app/document_renamer_app.h"

#include "app/preview_controller.h"
#include "app/report_builder.h"
#include "app/run_history_dialog.h"
#include "app/undo_last_run.h"
#include "base/path_rules.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include <exception>
#include <optional>

// Asks where to save a text report of m_results, builds it and writes it, then tells the user how
// it went. With no results it stops before the file dialog opens, and an empty path, which a
// cancelled dialog returns, ends it silently.
void DocumentRenamerApp::export_report()
{
    if (m_results.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("警告"), QStringLiteral("没有可导出的报告数据！"));
        return;
    }

    // The default name takes its time now; the header takes its own once the dialog has closed.
    const QString start_path = path_rules::join(m_output_dir, report::default_file_name(QDateTime::currentDateTime()));
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存报告"), start_path, QStringLiteral("文本文件 (*.txt);;所有文件 (*.*)"));
    if (path.isEmpty())
        return;

    // Filled both by an error that write_report returns and by an exception from building or
    // writing, so one message box after the try block serves both.
    std::optional<QString> failure;
    try {
        const QString text = report::build_report(m_results, m_output_dir, QDateTime::currentDateTime());
        if (const auto error = report::write_report(path, text)) {
            failure = error->message;
        } else {
            QMessageBox::information(this, QStringLiteral("成功"), QStringLiteral("报告导出成功！"));
            statusBar()->showMessage(QStringLiteral("报告已保存到: %1").arg(path));
        }
    } catch (const std::exception& e) {
        // what() gives plain bytes, read here in the system's local encoding.
        failure = QString::fromLocal8Bit(e.what());
    }
    if (failure)
        QMessageBox::critical(this, QStringLiteral("错误"), QStringLiteral("导出报告失败: %1").arg(*failure));
}

void DocumentRenamerApp::export_table()
{
    if (m_results.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("警告"), QStringLiteral("没有可导出的报告数据！"));
        return;
    }
    const QString start_path = path_rules::join(m_output_dir, report::default_table_name(QDateTime::currentDateTime()));
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("导出表格"), start_path, QStringLiteral("CSV 表格 (*.csv);;所有文件 (*.*)"));
    if (path.isEmpty())
        return;
    const QString csv = report::build_table(report::table_rows(m_results, m_run_steps));
    if (const auto error = report::write_table(path, csv)) {
        QMessageBox::critical(this, QStringLiteral("错误"), QStringLiteral("导出表格失败: %1").arg(error->message));
        return;
    }
    QMessageBox::information(this, QStringLiteral("成功"), QStringLiteral("表格导出成功！"));
    statusBar()->showMessage(QStringLiteral("表格已保存到: %1").arg(path));
}

void DocumentRenamerApp::undo_older_run()
{
    if (m_run_state != RunState::Idle)
        return; // never while a run or another undo changes the same files
    m_preview->cancel();
    RunHistoryDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) {
        refresh_preview();
        return;
    }
    if (dialog.undone_run() == m_history.last_run()) {
        // The last run, taken back from the list: as if by its own button.
        m_history.undone(dialog.undone_run());
        undo_finished(dialog.outcomes());
        return;
    }
    // An older run: the last run's outcomes and its own undo stay as they are.
    for (const UndoOutcome& outcome : dialog.outcomes()) {
        if (outcome.undone)
            m_queue.follow_back(outcome.step);
    }
    refresh_preview();
    report_undo(this, dialog.outcomes());
    statusBar()->showMessage(QStringLiteral("已撤销以前的运行 - ") + undo_summary(count_undo(dialog.outcomes())));
}

void DocumentRenamerApp::create_records_menu()
{
    QMenu* menu = menuBar()->addMenu(QStringLiteral("记录(&R)"));
    QAction* table = menu->addAction(QStringLiteral("导出表格 (CSV)…"));
    table->setObjectName(QStringLiteral("export_table_action"));
    connect(table, &QAction::triggered, this, &DocumentRenamerApp::export_table);
    QAction* history = menu->addAction(QStringLiteral("撤销以前的运行…"));
    history->setObjectName(QStringLiteral("undo_older_run_action"));
    connect(history, &QAction::triggered, this, &DocumentRenamerApp::undo_older_run);
    // Offered when the report and the undo button are.
    connect(menu, &QMenu::aboutToShow, this, [this, table, history] {
        table->setEnabled(export_btn->isEnabled());
        history->setEnabled(m_run_state == RunState::Idle);
    });
}
