/*
 * Keeps a per-thread stack of live collectors linked through m_outer; tell and replace reach only
 * the top one, so a nested collector's reason never passes outward.
 */
#include "reader/no_line_why.h"

namespace {

thread_local NoLineWhy* innermost = nullptr;

} // namespace

const QString NoLineWhy::EMPTY_FILE = QStringLiteral("文件为空");
const QString NoLineWhy::BLANK_FIRST_LINE = QStringLiteral("第一行是空行");
const QString NoLineWhy::SCAN = QStringLiteral("扫描件，没有文字层（可在“选项”中开启 OCR）");
const QString NoLineWhy::SCAN_NOT_RECOGNISED = QStringLiteral("扫描件，OCR 未识别出文字");
const QString NoLineWhy::NO_TEXT = QStringLiteral("文档中没有文字");
const QString NoLineWhy::UNSUPPORTED_WPS = QStringLiteral("不支持的 WPS 文件格式");
const QString NoLineWhy::UNKNOWN_CONTENT = QStringLiteral("无法识别的文件内容");

NoLineWhy::NoLineWhy()
    : m_outer(innermost)
{
    innermost = this;
}

NoLineWhy::~NoLineWhy()
{
    // Correct only if collectors die in reverse order of construction, on the thread that made
    // them.
    innermost = m_outer;
}

void NoLineWhy::tell(const QString& reason)
{
    if (innermost && innermost->m_text.isEmpty())
        innermost->m_text = reason;
}

void NoLineWhy::replace(const QString& old_reason, const QString& reason)
{
    // With SCAN held, replace(SCAN, SCAN_NOT_RECOGNISED) stores the latter; a held NO_TEXT would
    // stay.
    if (innermost && (innermost->m_text.isEmpty() || innermost->m_text == old_reason))
        innermost->m_text = reason;
}

QString NoLineWhy::damaged(const QString& what)
{
    return QStringLiteral("文件已损坏（%1）").arg(what);
}
