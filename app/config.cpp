/*
 * Gives the application's constants their values during static initialisation, before main() runs
 * and before a QCoreApplication exists. The default output folder depends on the machine:
 * home_directory() looks for a home and default_output_dir_for() turns the answer into a path. The
 * format list comes from the format table, and the rest are literals or the build's version macro.
 * C++ leaves the order of static objects across source files open, so another file's static
 * initialiser cannot count on these being set.
 */
#include "app/config.h"

#include "app/version.h"
#include "reader/formats.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace config_detail {

QString home_directory()
{
#ifdef Q_OS_WIN
    // The profile folder comes first; drive and path are put together only without it, "C:" and
    // "\Users\me" giving "C:\Users\me". A drive without a path is not taken for a home.
    QString home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty()) {
        const QString drive = qEnvironmentVariable("HOMEDRIVE");
        const QString path = qEnvironmentVariable("HOMEPATH");
        if (!path.isEmpty())
            home = drive + path;
    }
    return home;
#else
    // A variable that is set but empty counts as missing and leads to the account database.
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    // Without $HOME the account database still knows the user's home.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir);
    // Empty text, not an error: default_output_dir_for() answers it with "~/Documents".
    return {};
#endif
}

// "/home/me" gives "/home/me/Documents", and "C:\Users\me" gives "C:\Users\me/Documents".
QString default_output_dir_for(const QString& home)
{
    // Appended as written, without normalising: on Windows the result mixes separators.
    if (home.isEmpty())
        return QStringLiteral("~/Documents");
    return home + QStringLiteral("/Documents");
}

} // namespace config_detail

// The format table's order: .docx, .pdf, .txt, .doc.
const QStringList Config::SUPPORTED_FORMATS = formats::queued_extensions();

// Also handed to Qt as the application name by the batch program. Qt derives per-application data
// folders from that name, so a change here moves them.
const QString Config::APP_NAME = QStringLiteral("Corvanel");
const QString Config::APP_VERSION = QStringLiteral(CORVANEL_VERSION);
// Worked out once; a later change of the environment has no effect on it.
const QString Config::DEFAULT_OUTPUT_DIR = config_detail::default_output_dir_for(config_detail::home_directory());
// Whatever replaces {timestamp} becomes part of a file name, so it must hold no character the
// platform forbids there, such as a colon on Windows.
const QString Config::REPORT_FILE_NAME = QStringLiteral("重命名报告_{timestamp}.txt");

// The formats are written out by hand here, so a change to the format table has to be repeated in
// this text.
const QString Config::HELP_TEXT = QStringLiteral("\n"
                                                 "Corvanel - 使用帮助\n"
                                                 "\n"
                                                 "功能说明：\n"
                                                 "1. 支持批量重命名文档文件（docx、pdf、txt、doc格式）\n"
                                                 "2. 自动提取文档首行内容作为新的文件名\n"
                                                 "3. 支持自定义输出目录\n"
                                                 "4. 提供详细的处理进度和统计报告\n"
                                                 "\n"
                                                 "使用步骤：\n"
                                                 "1. 点击\"选择文件\"按钮添加需要重命名的文档\n"
                                                 "2. （可选）点击\"输出目录\"按钮设置保存位置\n"
                                                 "3. 点击\"开始重命名\"按钮执行批量重命名\n"
                                                 "4. 查看处理结果和统计报告\n"
                                                 "\n"
                                                 "注意事项：\n"
                                                 "- 程序会自动过滤非法文件名字符\n"
                                                 "- 如果首行内容为空，将使用原文件名\n"
                                                 "- 处理过程中请勿关闭程序\n"
                                                 "- 建议先备份重要文件\n"
                                                 "\n"
                                                 "技术支持：\n"
                                                 "如有问题请联系技术支持\n");

// The names in braces are looked for as written. Renaming one here without the code that fills it
// leaves the placeholder in the report.
const QString Config::REPORT_TEMPLATE = QStringLiteral("\n"
                                                       "========================================\n"
                                                       "    Corvanel - 处理报告\n"
                                                       "========================================\n"
                                                       "\n"
                                                       "处理时间: {timestamp}\n"
                                                       "输出目录: {output_dir}\n"
                                                       "\n"
                                                       "统计信息:\n"
                                                       "- 总文件数: {total_files}\n"
                                                       "- 成功重命名: {success_count}\n"
                                                       "- 失败: {fail_count}\n"
                                                       "- 跳过: {skip_count}\n"
                                                       "\n"
                                                       "详细记录:\n"
                                                       "{details}\n"
                                                       "\n"
                                                       "========================================\n");

// Starts and ends with a line break, so two entries in a row are parted by an empty line. The
// placeholders carry the same names as the fields of a batch record, without "success".
const QString Config::DETAIL_ITEM_TEMPLATE = QStringLiteral("\n"
                                                            "[{index}] {original_name}\n"
                                                            "    状态: {status}\n"
                                                            "    首行内容: {first_line}\n"
                                                            "    新文件名: {new_name}\n"
                                                            "    原因: {reason}\n");

const QString Config::WEBSITE_URL = QStringLiteral("https://www.corvanel.com/title/");
