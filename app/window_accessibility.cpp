/*
 * Gives the window's controls the names and descriptions that a screen reader speaks. A table
 * pairs each control with its texts, and one loop applies it, filling gaps from the control
 * itself. Tool tips are read at that moment, so one changed later does not reach the description.
 */
#include "app/window_accessibility.h"

#include "app/window_controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

namespace {

// One row of the table. The widget is borrowed and must not be null, since the loop calls it
// directly.
struct Description
{
    QWidget* widget;
    QString name; // empty: the widget's own text is its name, so a caption that changes is heard
    QString description; // empty: its tool tip
};

// Built anew on each call from the pointers in controls. start_btn leaves both texts empty, so it
// keeps its caption and takes its tool tip, while progress_bar gets both texts here.
QList<Description> descriptions(const WindowControls& controls)
{
    return {
        {controls.select_files_btn, {}, {}},
        {controls.select_folder_btn, {}, {}},
        {controls.clear_list_btn, {}, QStringLiteral("从列表中移除全部文档（文档本身不受影响）")},
        {controls.file_count_label, {}, QStringLiteral("列表中的文档数")},
        {controls.output_dir_label, {}, QStringLiteral("重命名后的文档所在的目录")},
        {controls.select_output_btn, {}, {}},
        {controls.keep_original_cb, {}, {}},
        {controls.start_btn, {}, {}},
        {controls.export_btn, {}, {}},
        {controls.undo_btn, {}, {}},
        {controls.stop_btn, {}, {}},
        {controls.progress_bar, QStringLiteral("处理进度"), QStringLiteral("本次运行已开始处理的文档所占的百分比")},
        {controls.current_file_label, {}, QStringLiteral("正在处理的文档")},
        {controls.file_list_widget,
         QStringLiteral("文件列表"),
         QStringLiteral("待重命名的文档，每行一个；处理后每行显示结果，提示中有原因。勾选的行可按 Delete 移除，按 F2 "
                        "或双击可设定名称")},
        {controls.select_all_btn, {}, QStringLiteral("勾选列表中的全部行")},
        {controls.unselect_all_btn, {}, QStringLiteral("取消勾选列表中的全部行")},
        {controls.delete_btn, {}, {}},
        {controls.stats_text, QStringLiteral("处理统计"), QStringLiteral("本次运行中成功、失败和跳过的文档数")},
        {controls.run_log_toggle, {}, QStringLiteral("显示或隐藏读取文档时的提示信息")},
        {controls.run_log,
         QStringLiteral("详细信息日志"),
         QStringLiteral("本次运行中读取文档时的提示信息，按文档列出")},
    };
}

} // namespace

void describe_for_screen_readers(const WindowControls& controls)
{
    for (const Description& entry : descriptions(controls)) {
        if (!entry.name.isEmpty())
            entry.widget->setAccessibleName(entry.name);
        // A row without a description whose control has no tool tip ends up with an empty
        // description.
        entry.widget->setAccessibleDescription(entry.description.isEmpty() ? entry.widget->toolTip()
                                                                           : entry.description);
    }
}
