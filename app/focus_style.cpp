#include "app/focus_style.h"

// Outside any namespace, as Q_INIT_RESOURCE asks.
static void load_style_images()
{
    // The images live in a static library; nothing else would pull them into the program.
    Q_INIT_RESOURCE(focus_style);
}

QString focus_style_rules()
{
    load_style_images();
    // The focused button's 2-pixel border takes 2 pixels of its padding, so it keeps its size.
    return QStringLiteral("QPushButton:focus {"
                          "    border: 2px solid #FFB900;"
                          "    padding: 3px;"
                          "}"
                          "QToolButton:focus {"
                          "    border: 2px solid #FFB900;"
                          "    border-radius: 3px;"
                          "}"
                          "QCheckBox:focus {"
                          "    background-color: #cce4f7;"
                          "    border-radius: 3px;"
                          "}"
                          "QListWidget:focus, QTextEdit:focus, QPlainTextEdit:focus {"
                          "    border: 2px solid #0078D7;"
                          "}"
                          "QListWidget::indicator {"
                          "    width: 14px;"
                          "    height: 14px;"
                          "    border: 1px solid #666666;"
                          "    border-radius: 2px;"
                          "    background-color: white;"
                          "}"
                          "QListWidget::indicator:checked {"
                          "    image: url(:/corvanel/check.png);"
                          "}");
}
