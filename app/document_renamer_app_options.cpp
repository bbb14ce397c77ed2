// The Options menu of the main window.
#include "app/document_renamer_app.h"

#include "app/user_choices.h"
#include "parser/parser_pool.h"

#include "reader/ocr/ocr_session.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>

void DocumentRenamerApp::create_options_menu()
{
    QMenu* options_menu = menuBar()->addMenu(QStringLiteral("选项(&O)"));
    options_menu->setToolTipsVisible(true);

    // Off by default: recognition is slower than reading text, and its names need a person's check.
    ocr_action = new QAction(QStringLiteral("识别扫描件文字 (OCR)"), this);
    ocr_action->setCheckable(true);
    ocr_action->setChecked(false);
    // Whether the recognition module loads is asked when the menu first opens: loading it takes
    // longer than building the whole window, and unticked the action changes nothing meanwhile.
    connect(options_menu, &QMenu::aboutToShow, this, &DocumentRenamerApp::settle_ocr_availability);
    options_menu->addAction(ocr_action);

    // Remembered from one start to the next; off in a fresh profile, where names are first lines.
    smart_title_action = new QAction(QStringLiteral("智能标题"), this);
    smart_title_action->setCheckable(true);
    smart_title_action->setChecked(load_user_choices().smart_title);
    smart_title_action->setToolTip(QStringLiteral("按文档的真正标题命名：标题样式、最大字号的文字、文档属性中的标题；"
                                                  "跳过密级、份号、日期、编号、页眉等行；没有像标题的文字时不改名"
                                                  "（可按 F2 从首行等候选中选取）"));
    connect(smart_title_action, &QAction::toggled, this, [](bool on) {
        UserChoices choices = load_user_choices();
        choices.smart_title = on;
        save_user_choices(choices);
    });
    options_menu->addAction(smart_title_action);

    m_name_pattern = load_user_choices().name_pattern;
    name_pattern_action = new QAction(QStringLiteral("命名格式…"), this);
    name_pattern_action->setToolTip(QStringLiteral("新文件名由格式组成，如“{日期}_{标题}”；默认“{标题}”"));
    connect(name_pattern_action, &QAction::triggered, this, &DocumentRenamerApp::edit_name_pattern);
    options_menu->addAction(name_pattern_action);

    // Off in a fresh profile: "_" is what names have always had.
    full_width_action = new QAction(QStringLiteral("非法字符替换为全角字符"), this);
    full_width_action->setCheckable(true);
    full_width_action->setChecked(load_user_choices().full_width);
    full_width_action->setToolTip(QStringLiteral("文件名中不允许的字符 < > : \" / \\ | ? * 替换为全角的"
                                                 " ＜ ＞ ： ＂ ／ ＼ ｜ ？ ＊，而不是下划线"));
    connect(full_width_action, &QAction::toggled, this, [](bool on) {
        UserChoices choices = load_user_choices();
        choices.full_width = on;
        save_user_choices(choices);
    });
    options_menu->addAction(full_width_action);

    // How many documents are read at once, each in a parser process of its own: the names are the
    // same whatever the choice; fewer leave more of the machine to other programs.
    options_menu->addSeparator();
    QMenu* reading_menu = options_menu->addMenu(QStringLiteral("同时读取的文档数"));
    reading_menu->setObjectName(QStringLiteral("reading_processes_menu"));
    auto* reading_group = new QActionGroup(reading_menu);
    m_reading_choice = load_user_choices().reading_processes;
    const QList<int> counts {0, 1, 2, 4, 8};
    for (const int count : counts) {
        const QString text = count == 0
            ? QStringLiteral("自动（%1 个）").arg(ParserPool::default_size())
            : (count == 1 ? QStringLiteral("1 个（逐个读取）") : QStringLiteral("%1 个").arg(count));
        QAction* action = reading_menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(count == m_reading_choice || (count == 0 && !counts.contains(m_reading_choice)));
        reading_group->addAction(action);
        connect(action, &QAction::triggered, this, [this, count] {
            m_reading_choice = count;
            UserChoices choices = load_user_choices();
            choices.reading_processes = count;
            save_user_choices(choices);
        });
    }
}

int DocumentRenamerApp::reading_processes() const
{
    return m_reading_choice > 0 ? m_reading_choice : ParserPool::default_size();
}

// Asks for a new pattern, starting from the current one, and stores and applies it only when it
// really differs. Cancelling leaves everything as it was.
void DocumentRenamerApp::edit_name_pattern()
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("命名格式"));
    dialog.setLabelText(QStringLiteral("新文件名的格式（扩展名不变），可用的字段：\n"
                                       "{标题}  首行或标题\n"
                                       "{原文件名}  原来的文件名（不含扩展名）\n"
                                       "{日期}  文件的修改日期，如 2024-05-01\n"
                                       "{序号}  在本批中的序号，从 1 起\n"
                                       "例如：{日期}_{标题}"));
    dialog.setTextValue(m_name_pattern);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString pattern = dialog.textValue();
    // A blank pattern means the default, taken from a fresh NameStyle. Trimming serves the test
    // only: a pattern with other text keeps its outer spaces.
    if (pattern.trimmed().isEmpty())
        pattern = NameStyle().pattern;
    // Compared after the blank case is replaced, so clearing the field while the default is in use
    // neither saves nor refreshes.
    if (pattern == m_name_pattern)
        return;
    // Updated before refresh_preview, so that name_style already gives the new pattern by then.
    m_name_pattern = pattern;
    UserChoices choices = load_user_choices();
    choices.name_pattern = pattern;
    save_user_choices(choices);
    refresh_preview();
}

// Put together at each call from the member and the live tick, so the result is a snapshot that
// later menu changes do not alter.
NameStyle DocumentRenamerApp::name_style() const
{
    NameStyle style;
    style.pattern = m_name_pattern;
    style.full_width = full_width_action->isChecked();
    return style;
}

void DocumentRenamerApp::settle_ocr_availability()
{
    if (m_ocr_availability_settled)
        return;
    // Set before asking, so the answer stands for the life of this window, whichever way it turns
    // out.
    m_ocr_availability_settled = true;
    if (const std::optional<QString> reason = ocr::OcrSession::unavailable_reason()) {
        // Disabling an action does not untick it; without this step a tick set earlier would still
        // read as checked.
        ocr_action->setChecked(false);
        ocr_action->setEnabled(false);
#ifdef Q_OS_WIN
        ocr_action->setToolTip(QStringLiteral("此Windows版本未包含OCR组件（Tesseract），无法识别扫描件文字\n")
                               + *reason);
#else
        ocr_action->setToolTip(QStringLiteral("OCR组件不可用，无法识别扫描件文字\n") + *reason);
#endif
    } else {
        ocr_action->setToolTip(QStringLiteral("没有文字层的PDF（扫描件）由OCR从页面图像识别首行；"
                                              "识别出的名称可能有误，结果中会标明，请核对"));
    }
}

// Settles availability first, so a caller gets the action in its final state even if the menu was
// never opened.
QAction* DocumentRenamerApp::ocr_toggle()
{
    settle_ocr_availability();
    return ocr_action;
}
