/*
 * Works out the default output folder and holds the fixed texts of the help, the guide and the
 * report. The home directory and the system's Documents folder are looked up separately, then the
 * two-argument default_output_dir_for chooses between them, building on the one-argument form.
 * That happens once, during static initialisation, so a later change to the environment or the
 * disk does not alter the result. The braces in the report texts are plain characters here;
 * nothing in these definitions fills them.
 */
#include "app/config.h"

#include "app/version.h"
#include "reader/formats.h"

#include <QFileInfo>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace config_detail {

// Windows tries USERPROFILE, then HOMEDRIVE with HOMEPATH; other platforms try HOME, then the
// account database. A variable set to nothing counts as unset.
QString home_directory()
{
#ifdef Q_OS_WIN
    QString home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty()) {
        const QString drive = qEnvironmentVariable("HOMEDRIVE");
        const QString path = qEnvironmentVariable("HOMEPATH");
        // HOMEPATH decides: a drive alone would turn into "C:/Documents" at the root of the disk.
        // With both set, "C:" and "\Users\me" give "C:\Users\me".
        if (!path.isEmpty())
            home = drive + path;
    }
    return home;
#else
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    // Without $HOME the account database still knows the user's home.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir);
    return {};
#endif
}

// Works on text alone, without looking at the disk, and never returns an empty string.
QString default_output_dir_for(const QString& home)
{
    // Appended as written, without normalising: on Windows the result mixes separators.
    if (home.isEmpty())
        return QStringLiteral("~/Documents");
    // For example, "C:\Users\me" becomes "C:\Users\me/Documents".
    return home + QStringLiteral("/Documents");
}

// The folder under home wins whenever it exists, even if the system names another. With home
// "C:\Users\me" and system folder "D:\Docs", the result is "D:\Docs" only if the first has no
// Documents folder and "D:\Docs" is a folder.
QString default_output_dir_for(const QString& home, const QString& system_documents)
{
    const QString in_home = default_output_dir_for(home);
    // Where "Documents" lives elsewhere (moved, or redirected to a OneDrive folder), the profile has
    // no such folder and every document of a run would fail there.
    if (!system_documents.isEmpty() && !QFileInfo(in_home).isDir() && QFileInfo(system_documents).isDir())
        return system_documents;
    // Also reached when neither folder exists, so the result may name a folder that is not there;
    // nothing is created here.
    return in_home;
}

// An empty result makes default_output_dir_for keep the folder under home, so a failed lookup
// needs no handling of its own.
QString system_documents_folder()
{
#ifdef Q_OS_WIN
    // Starts as null because CoTaskMemFree below runs on failure too, and it accepts null.
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path)) && path)
        folder = QString::fromWCharArray(path);
    // Freed whatever the outcome, as the call asks.
    ::CoTaskMemFree(path);
    return folder;
#else
    return {};
#endif
}

} // namespace config_detail

// The format table's order: .docx, .pdf, .txt, .doc. The folder scan also takes the formats added
// since (formats::folder_scan_takes).
const QStringList Config::SUPPORTED_FORMATS = formats::original_extensions();

// corvanel-batch sets this as its Qt application name, which Qt puts into per-application data
// paths; changing it would move those folders.
const QString Config::APP_NAME = QStringLiteral("Corvanel");
const QString Config::APP_VERSION = QStringLiteral(CORVANEL_VERSION);
// Runs before main, so the functions called here must not need a QCoreApplication. Static
// initialisers in other source files must not read this value, as they may run first.
const QString Config::DEFAULT_OUTPUT_DIR
    = config_detail::default_output_dir_for(config_detail::home_directory(), config_detail::system_documents_folder());
// Whatever replaces {timestamp} must be legal in a file name; on Windows that rules out the colons
// of a time such as 12:30.
const QString Config::REPORT_FILE_NAME = QStringLiteral("重命名报告_{timestamp}.txt");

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

const QString Config::GUIDE_POINTER
    = QStringLiteral("本版本另有：开始前预览新名称、停止、撤销、拖放、排序、扫描件识别（OCR）、智能标题、命名格式。"
                     "全部用法与快捷键请点下方的按钮查看。\n问题反馈：https://www.corvanel.com/title/");

// What the window does today, shown beside the usage text above, which stays as it has always read.
const QString Config::GUIDE_TEXT = QStringLiteral(
    "本版本的用法：\n"
    "1. 点击\"选择文件\"或\"选择文件夹\"添加文档，也可拖入窗口；列表右侧灰字预览每个文件的新名称\n"
    "2. 点击\"选择输出目录\"设置保存位置，▾ 列出最近用过的目录；双击某行或按 F2 可亲自设定新名称\n"
    "3. 点击\"开始重命名\"；\"停止\"在处理完当前文件后停止；✓ 成功 ○ 跳过 ✗ 失败，鼠标停在行上可看原因\n"
    "4. 需要时点击\"导出报告\"，或点击\"撤销上次重命名\"改回原样\n"
    "- 勾选\"保留原文件\"（默认）时在输出目录中创建副本，不勾选则原文件改名后移入输出目录\n"
    "- \"包含子文件夹\"连同子文件夹添加；\"排序\"：列表顺序即处理顺序，重名时后处理的得到\"_1\"\n"
    "- \"选项\"菜单：识别扫描件文字、智能标题、命名格式、全角替换非法字符\n"
    "- 撤销只改回本程序所做且之后未被改动的文件\n"
    "\n"
    "快捷键：\n"
    "Ctrl+O 选择文件　Ctrl+Shift+O 选择文件夹　Ctrl+L 选择输出目录　Ctrl+Enter 或 F5 开始　Esc 停止\n"
    "Ctrl+Z 撤销上次重命名　Ctrl+E 导出报告　F2 设定新名称　Delete 删除勾选的行　F1 本说明\n"
    "\n"
    "问题反馈：请访问官网 https://www.corvanel.com/title/ （\"帮助\"菜单中的\"访问官网\"）");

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

// Begins and ends with a line break, so items joined directly are separated by one blank line.
const QString Config::DETAIL_ITEM_TEMPLATE = QStringLiteral("\n"
                                                            "[{index}] {original_name}\n"
                                                            "    状态: {status}\n"
                                                            "    首行内容: {first_line}\n"
                                                            "    新文件名: {new_name}\n"
                                                            "    原因: {reason}\n");

// The same address is spelled out in GUIDE_POINTER and GUIDE_TEXT, so a change here must be made
// there too.
const QString Config::WEBSITE_URL = QStringLiteral("https://www.corvanel.com/title/");
