#include "app/row_tool_tip.h"

#include <QStringList>

namespace row_tool_tip {

namespace {

QString line(const QString& label, const QString& value)
{
    return QStringLiteral("<b>") + label.toHtmlEscaped() + QStringLiteral("</b> ") + value.toHtmlEscaped();
}

// pre-wrap keeps the line breaks of a detail that the reader wrote over several lines.
QString paragraph(const QStringList& lines)
{
    return QStringLiteral("<p style=\"white-space: pre-wrap\">") + lines.join(QStringLiteral("<br>"))
        + QStringLiteral("</p>");
}

} // namespace

QString for_queued(const QString& path)
{
    return paragraph({path.toHtmlEscaped()});
}

QString for_result(const RenameResult& result)
{
    QStringList lines;
    lines << line(QStringLiteral("结果:"), status_word(result.status));
    lines << line(QStringLiteral("首行:"), result.first_line);
    if (result.success) {
        lines << line(QStringLiteral("新文件名:"), result.new_name);
        // A success can carry a word of caution, such as a line recognised by OCR.
        if (!result.reason.isEmpty())
            lines << line(QStringLiteral("提示:"), result.reason);
    } else {
        lines << line(QStringLiteral("原因:"), result.reason);
        if (!result.detail.isEmpty() && result.detail != result.reason)
            lines << line(QStringLiteral("详细信息:"), result.detail);
    }
    return paragraph(lines);
}

} // namespace row_tool_tip
