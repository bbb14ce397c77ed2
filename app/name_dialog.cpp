/*
 * Builds a dialog around an editable combo box: the offered titles fill its list, the current name
 * fills its edit field, and name() reads that field back. OK and Cancel only close the dialog, so
 * the caller has to check the result before using the name.
 */
#include "app/name_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NameDialog::NameDialog(const QString& document,
                       const QString& current,
                       const QVector<title_finder::Choice>& offered,
                       QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设定名称"));
    auto* layout = new QVBoxLayout(this);

    auto* label = new QLabel(QStringLiteral("“%1”的新名称（扩展名不变；留空则按文档内容命名）:").arg(document), this);
    // A document's name is shown as written, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);

    m_name = new QComboBox(this);
    m_name->setObjectName(QStringLiteral("name_box"));
    m_name->setEditable(true);
    // What is typed is the answer, not another item of the list.
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->setMinimumContentsLength(40);
    // The width follows the 40 characters set above, so a long title cannot stretch the dialog.
    m_name->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const title_finder::Choice& choice : offered) {
        // A title offered twice is listed once, with the source of its first offer as tool tip.
        // Case counts: "Report" and "report" are both kept.
        if (m_name->findText(choice.title, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0)
            continue;
        m_name->addItem(choice.title);
        m_name->setItemData(m_name->count() - 1, title_finder::source_word(choice.source), Qt::ToolTipRole);
    }
    // Comes after the items, because adding the first one to an empty box selects it and puts its
    // text in the field. Selecting everything then lets typing replace the name at once.
    m_name->setEditText(current);
    m_name->lineEdit()->selectAll();
    label->setBuddy(m_name);
    layout->addWidget(m_name);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_name->setFocus();
}

// Returned exactly as typed, with no trimming, so a text of spaces is not empty.
QString NameDialog::name() const
{
    return m_name->currentText();
}
