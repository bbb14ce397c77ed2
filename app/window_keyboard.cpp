#include "app/window_keyboard.h"

#include "app/window_controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QKeySequence>
#include <QList>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <iterator>

namespace window_keyboard {

namespace {

struct Command
{
    QAbstractButton* button; // the button it clicks
    QList<QKeySequence> keys; // the first one is shown in the tool tip
    QString what; // what the button does, for its tool tip
};

QList<Command> commands(const WindowControls& controls)
{
    return {
        {controls.select_files_btn, {QKeySequence(Qt::CTRL | Qt::Key_O)}, QStringLiteral("添加一个或多个文档到列表")},
        {controls.select_folder_btn,
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
         QStringLiteral("添加一个文件夹中所有支持的文档（不含子文件夹）")},
        {controls.select_output_btn,
         {QKeySequence(Qt::CTRL | Qt::Key_L)},
         QStringLiteral("选择重命名后的文档所在的目录")},
        {controls.start_btn,
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::Key_F5)},
         QStringLiteral("按各文档的首行重命名列表中的全部文档")},
        {controls.export_btn, {QKeySequence(Qt::CTRL | Qt::Key_E)}, QStringLiteral("把上次处理的结果保存为文本报告")},
    };
}

QString with_keys(const QString& what, const QList<QKeySequence>& keys)
{
    QStringList shown;
    for (const QKeySequence& key : keys) {
        // Ctrl+Return and Ctrl+Enter are one command; people call both keys Enter.
        if (key == QKeySequence(Qt::CTRL | Qt::Key_Return))
            continue;
        shown << key.toString(QKeySequence::NativeText);
    }
    return what + QStringLiteral(" (") + shown.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QAction*
click_action(QWidget* owner, QAbstractButton* target, const QList<QKeySequence>& keys, Qt::ShortcutContext context)
{
    auto* action = new QAction(owner);
    action->setShortcuts(keys);
    action->setShortcutContext(context);
    // click() does nothing on a disabled button: a shortcut is refused exactly when the button is.
    QObject::connect(action, &QAction::triggered, target, [target] { target->click(); });
    owner->addAction(action);
    return action;
}

} // namespace

void install_shortcuts(QWidget* window, const WindowControls& controls)
{
    for (const Command& command : commands(controls)) {
        click_action(window, command.button, command.keys, Qt::WindowShortcut);
        command.button->setToolTip(with_keys(command.what, command.keys));
    }

    // Delete acts on the list only while it has the focus, so it never removes rows by surprise.
    click_action(controls.file_list_widget, controls.delete_btn, {QKeySequence(Qt::Key_Delete)}, Qt::WidgetShortcut);
    controls.delete_btn->setToolTip(
        with_keys(QStringLiteral("从列表中移除勾选的文档（文档本身不受影响）"), {QKeySequence(Qt::Key_Delete)}));
}

void set_tab_order(const WindowControls& controls)
{
    QWidget* const order[] = {
        controls.select_files_btn,
        controls.select_folder_btn,
        controls.clear_list_btn,
        controls.select_output_btn,
        controls.keep_original_cb,
        controls.start_btn,
        controls.export_btn,
        controls.undo_btn,
        controls.stop_btn,
        controls.file_list_widget,
        controls.select_all_btn,
        controls.unselect_all_btn,
        controls.delete_btn,
        controls.stats_text,
        controls.run_log_toggle,
        controls.run_log,
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    controls.stats_text->setTabChangesFocus(true);
    controls.run_log->setTabChangesFocus(true);
}

} // namespace window_keyboard
