// The window's Help menu services and its icon.
#include "app/document_renamer_app.h"

#include "app/config.h"
#include "app/icon_search.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

void DocumentRenamerApp::set_app_icon()
{
    // No packaged form exists yet, so the icon is always looked for beside the program first.
    icon_search::apply_app_icon(*this, QCoreApplication::applicationDirPath());
}

void DocumentRenamerApp::show_help()
{
    // The usage text as it has always read; what the window does today, with its shortcuts, a
    // click away below it, which keeps the box within a small screen.
    QMessageBox box(QMessageBox::Information, QStringLiteral("使用说明"), Config::HELP_TEXT, QMessageBox::Ok, this);
    box.setInformativeText(Config::GUIDE_POINTER);
    box.setDetailedText(Config::GUIDE_TEXT);
    box.exec();
}

void DocumentRenamerApp::show_about()
{
    const QString text
        = QStringLiteral("<h2 style='color: #0078D7; margin-bottom: 10px;'>%1</h2>"
                         "<p style='font-size: 14px; margin: 5px 0;'><b>版本:</b> %2</p>"
                         "<p style='font-size: 13px; margin: 10px 0; line-height: 1.6;'>"
                         "一个高效的文档批量重命名工具，支持docx、pdf、txt、doc格式。<br>"
                         "自动提取文档首行内容作为新文件名，极大提高文档管理效率。<br>"
                         "</p>"
                         "<p style='font-size: 13px; margin: 10px 0;'><b>官网:</b> "
                         "<a href='%3' style='color: #0078D7; text-decoration: none;'>%3</a></p>"
                         "<p style='font-size: 12px; color: #666; margin-top: 20px;'>支持 Windows 7/8/10/11 系统</p>")
              .arg(Config::APP_NAME, Config::APP_VERSION, Config::WEBSITE_URL);

    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("关于 - %1").arg(Config::APP_NAME));
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    // The box's label opens external links itself, so following the link leaves the box open.
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.exec();
}

void DocumentRenamerApp::open_website(const QString& url)
{
    // Fire and forget: a browser that cannot be started is not reported.
    QDesktopServices::openUrl(QUrl(url));
}
