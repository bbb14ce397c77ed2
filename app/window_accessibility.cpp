#include "app/window_accessibility.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace {

struct Description
{
    const char* object_name;
    QString name; // empty: the widget's own text is its name, so a caption that changes is heard
    QString description; // empty: its tool tip
};

QList<Description> descriptions()
{
    return {
        {"select_files_btn", {}, {}},
        {"select_folder_btn", {}, {}},
        {"clear_list_btn", {}, QStringLiteral("从列表中移除全部文档（文档本身不受影响）")},
        {"file_count_label", {}, QStringLiteral("列表中的文档数")},
        {"output_dir_label", {}, QStringLiteral("重命名后的文档所在的目录")},
        {"select_output_btn", {}, {}},
        {"keep_original_cb", {}, {}},
        {"start_btn", {}, {}},
        {"export_btn", {}, {}},
        {"undo_btn", {}, {}},
        {"stop_btn", {}, {}},
        {"progress_bar", QStringLiteral("处理进度"), QStringLiteral("本次运行已开始处理的文档所占的百分比")},
        {"current_file_label", {}, QStringLiteral("正在处理的文档")},
        {"file_list_widget",
         QStringLiteral("文件列表"),
         QStringLiteral("待重命名的文档，每行一个；处理后每行显示结果，提示中有原因。勾选的行可按 Delete 移除")},
        {"select_all_btn", {}, QStringLiteral("勾选列表中的全部行")},
        {"unselect_all_btn", {}, QStringLiteral("取消勾选列表中的全部行")},
        {"delete_btn", {}, {}},
        {"stats_text", QStringLiteral("处理统计"), QStringLiteral("本次运行中成功、失败和跳过的文档数")},
        {"run_log_toggle", {}, QStringLiteral("显示或隐藏读取文档时的提示信息")},
        {"run_log", QStringLiteral("详细信息日志"), QStringLiteral("本次运行中读取文档时的提示信息，按文档列出")},
    };
}

} // namespace

void describe_for_screen_readers(QWidget* window)
{
    for (const Description& entry : descriptions()) {
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(entry.object_name));
        if (!widget)
            continue;
        if (!entry.name.isEmpty())
            widget->setAccessibleName(entry.name);
        widget->setAccessibleDescription(entry.description.isEmpty() ? widget->toolTip() : entry.description);
    }
}
