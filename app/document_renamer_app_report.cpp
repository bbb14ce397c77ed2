// The window's report export.
#include "app/document_renamer_app.h"

#include "app/report_builder.h"
#include "base/path_rules.h"

#include <QDateTime>
#include <QFileDialog>
#include <QMessageBox>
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
