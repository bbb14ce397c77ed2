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

QString home_directory()
{
#ifdef Q_OS_WIN
    QString home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty()) {
        const QString drive = qEnvironmentVariable("HOMEDRIVE");
        const QString path = qEnvironmentVariable("HOMEPATH");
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

QString default_output_dir_for(const QString& home)
{
    // Appended as written, without normalising: on Windows the result mixes separators.
    if (home.isEmpty())
        return QStringLiteral("~/Documents");
    return home + QStringLiteral("/Documents");
}

QString default_output_dir_for(const QString& home, const QString& system_documents)
{
    const QString in_home = default_output_dir_for(home);
    // Where "Documents" lives elsewhere (moved, or redirected to a OneDrive folder), the profile has
    // no such folder and every document of a run would fail there.
    if (!system_documents.isEmpty() && !QFileInfo(in_home).isDir() && QFileInfo(system_documents).isDir())
        return system_documents;
    return in_home;
}

QString system_documents_folder()
{
#ifdef Q_OS_WIN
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

const QString Config::APP_NAME = QStringLiteral("Corvanel");
const QString Config::APP_VERSION = QStringLiteral(CORVANEL_VERSION);
const QString Config::DEFAULT_OUTPUT_DIR
    = config_detail::default_output_dir_for(config_detail::home_directory(), config_detail::system_documents_folder());
const QString Config::REPORT_FILE_NAME = QStringLiteral("重命名报告_{timestamp}.txt");

const QString Config::HELP_TEXT = QStringLiteral(
    "\n"
    "Corvanel - 使用帮助\n"
    "\n"
    "使用步骤：\n"
    "1. 点击\"选择文件\"或\"选择文件夹\"添加文档，也可拖入窗口；列表右侧灰字预览每个文件的新名称\n"
    "2. 点击\"选择输出目录\"设置保存位置，▾ 列出最近用过的目录；双击某行或按 F2 可亲自设定新名称\n"
    "3. 点击\"开始重命名\"；\"停止\"在处理完当前文件后停止；✓ 成功 ○ 跳过 ✗ 失败，鼠标停在行上可看原因\n"
    "4. 需要时点击\"导出报告\"，或点击\"撤销上次重命名\"改回原样\n"
    "\n"
    "选项与注意事项：\n"
    "- 勾选\"保留原文件\"（默认）：在输出目录中创建副本；已在输出目录中的文件直接改名，开始前会提示\n"
    "- 不勾选\"保留原文件\"：原文件改名后移入输出目录，开始前会确认\n"
    "- \"包含子文件夹\"：添加文件夹时连同其子文件夹；\"排序\"：列表顺序即处理顺序，重名时后处理的得到\"_1\"\n"
    "- \"选项\"菜单：识别扫描件文字、智能标题、命名格式、全角替换非法字符\n"
    "- 不允许的字符自动替换；读不到首行的文档跳过；输出目录不存在时先询问是否创建\n"
    "- 撤销只改回本程序所做且之后未被改动的文件；建议先备份重要文件\n"
    "\n"
    "快捷键：\n"
    "Ctrl+O 选择文件　Ctrl+Shift+O 选择文件夹　Ctrl+L 选择输出目录　Ctrl+Enter 或 F5 开始　Esc 停止\n"
    "Ctrl+Z 撤销上次重命名　Ctrl+E 导出报告　F2 设定新名称　Delete 删除勾选的行　F1 本说明\n"
    "\n"
    "问题反馈：\n"
    "请访问官网 https://www.corvanel.com/title/ （\"帮助\"菜单中的\"访问官网\"）\n");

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

const QString Config::DETAIL_ITEM_TEMPLATE = QStringLiteral("\n"
                                                            "[{index}] {original_name}\n"
                                                            "    状态: {status}\n"
                                                            "    首行内容: {first_line}\n"
                                                            "    新文件名: {new_name}\n"
                                                            "    原因: {reason}\n");

const QString Config::WEBSITE_URL = QStringLiteral("https://www.corvanel.com/title/");
