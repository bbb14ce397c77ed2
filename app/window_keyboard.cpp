#include "app/window_keyboard.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace window_keyboard {

namespace {

struct Command
{
    const char* button; // object name of the button it clicks
    QList<QKeySequence> keys; // the first one is shown in the tool tip
    QString what; // what the button does, for its tool tip
};

QList<Command> commands()
{
    return {
        {"select_files_btn", {QKeySequence(Qt::CTRL | Qt::Key_O)}, QStringLiteral("添加一个或多个文档到列表")},
        {"select_folder_btn",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
         QStringLiteral("添加一个文件夹中所有支持的文档（不含子文件夹）")},
        {"select_output_btn", {QKeySequence(Qt::CTRL | Qt::Key_L)}, QStringLiteral("选择重命名后的文档所在的目录")},
        {"start_btn",
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::Key_F5)},
         QStringLiteral("按各文档的首行重命名列表中的全部文档")},
        {"export_btn", {QKeySequence(Qt::CTRL | Qt::Key_E)}, QStringLiteral("把上次处理的结果保存为文本报告")},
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

void install_shortcuts(QWidget* window)
{
    for (const Command& command : commands()) {
        auto* target = window->findChild<QAbstractButton*>(QString::fromLatin1(command.button));
        if (!target)
            continue;
        click_action(window, target, command.keys, Qt::WindowShortcut);
        target->setToolTip(with_keys(command.what, command.keys));
    }

    // Delete acts on the list only while it has the focus, so it never removes rows by surprise.
    auto* list = window->findChild<QListWidget*>(QStringLiteral("file_list_widget"));
    auto* delete_btn = window->findChild<QAbstractButton*>(QStringLiteral("delete_btn"));
    if (list && delete_btn) {
        click_action(list, delete_btn, {QKeySequence(Qt::Key_Delete)}, Qt::WidgetShortcut);
        delete_btn->setToolTip(
            with_keys(QStringLiteral("从列表中移除勾选的文档（文档本身不受影响）"), {QKeySequence(Qt::Key_Delete)}));
    }
}

void set_tab_order(QWidget* window)
{
    static const char* const ORDER[] = {
        "select_files_btn",
        "select_folder_btn",
        "clear_list_btn",
        "select_output_btn",
        "keep_original_cb",
        "start_btn",
        "export_btn",
        "undo_btn",
        "stop_btn",
        "file_list_widget",
        "select_all_btn",
        "unselect_all_btn",
        "delete_btn",
        "stats_text",
        "run_log_toggle",
        "run_log",
    };
    QWidget* previous = nullptr;
    for (const char* name : ORDER) {
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    if (auto* stats = window->findChild<QTextEdit*>(QStringLiteral("stats_text")))
        stats->setTabChangesFocus(true);
    if (auto* log = window->findChild<QPlainTextEdit*>(QStringLiteral("run_log")))
        log->setTabChangesFocus(true);
}

} // namespace window_keyboard
