#include "worker/file_ops.h"

#include "base/path_rules.h"
#include "base/regular_file.h"

#include <string>
#include <vector>

#include <QFileDevice>

#include <io.h>
#include <windows.h>

namespace file_ops {
namespace {

// Direct Win32 calls get the extended-length form, so paths past MAX_PATH work as they do
// through Qt; that form takes no "." or ".." and no forward slashes, so the path is cleaned first.
std::wstring win32_path(const QString& path)
{
    return path_rules::long_path_form(path).toStdWString();
}

// A second handle to the document's very file, with the right to rename or delete it: opened from
// the handle the document was checked through, never from its path.
HANDLE reopen_for_deletion(const regular_file::Handle& source)
{
    for (int tries = 0;;) {
        HANDLE handle = ReOpenFile(static_cast<HANDLE>(source.native_handle()),
                                   DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   0);
        if (handle != INVALID_HANDLE_VALUE || !regular_file::wait_out_hold(int(GetLastError()), tries))
            return handle;
    }
}

// A failed Win32 call on `from` (and `to`), a hold that outlasted the waits named for what it is.
FileOpError win32_error(int code, const QString& from, const QString& to = QString())
{
    return failure_for(kind_of_system_code(code), regular_file::error_text(code), from, to, code);
}

// SetFileInformationByHandle, tried again while another program holds the file for a moment.
bool set_information(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size)
{
    for (int tries = 0;;) {
        if (SetFileInformationByHandle(handle, kind, info, size))
            return true;
        if (!regular_file::wait_out_hold(int(GetLastError()), tries))
            return false;
    }
}

// Gives the open file the name `to`, never replacing anything there.
bool rename_handle(HANDLE file, const QString& to)
{
    const std::wstring target = win32_path(to);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), info->FileName);
    info->FileName[target.size()] = L'\0';
    return set_information(file, FileRenameInfo, info, DWORD(buffer.size()));
}

// The name of the entry at `path` as the folder lists it, in its own letter case.
QString listed_name(const QString& path)
{
    WIN32_FIND_DATAW found {};
    HANDLE search = FindFirstFileW(win32_path(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    FindClose(search);
    return QString::fromWCharArray(found.cFileName);
}

// Some file systems (and Wine) answer a rename to the same name in other letters with success and
// keep the old letters: the name then goes by way of a private one beside it.
std::optional<FileOpError> recase(HANDLE file, const QString& from, const QString& to)
{
    const QString wanted = path_rules::file_name(to);
    if (listed_name(to) == wanted)
        return std::nullopt;
    const QString aside = path_rules::join(path_rules::directory(to),
                                           QStringLiteral(".%1.%2.recase").arg(wanted).arg(GetCurrentProcessId()));
    if (!rename_handle(file, aside))
        return win32_error(int(GetLastError()), from, to);
    if (!rename_handle(file, to)) {
        const int code = int(GetLastError());
        if (!rename_handle(file, from))
            return error_for(QStringLiteral("改变大小写时无法改回原名，文件现名为 '%1'").arg(shown(aside)), from, to);
        return win32_error(code, from, to);
    }
    return std::nullopt;
}

class ScopedHandle
{
public:
    explicit ScopedHandle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~ScopedHandle()
    {
        if (valid())
            CloseHandle(m_handle);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Windows deletes no read-only file: the attribute goes first, and comes back if the delete fails.
bool set_read_only(HANDLE handle, bool read_only, FILE_BASIC_INFO& basic)
{
    FILE_BASIC_INFO changed = basic;
    if (read_only)
        changed.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    else
        changed.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
    if (changed.FileAttributes == 0)
        changed.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    // Zero times leave the file's times as they are.
    changed.CreationTime.QuadPart = 0;
    changed.LastAccessTime.QuadPart = 0;
    changed.LastWriteTime.QuadPart = 0;
    changed.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(handle, FileBasicInfo, &changed, sizeof changed);
}

} // namespace

void ignore_file_size_signal() { }

bool name_taken(const QString& path)
{
    // A path with a NUL names nothing; the file operation then refuses it with a message.
    if (has_nul(path))
        return false;
    return GetFileAttributesW(win32_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<FileOpError> rename_no_replace(const QString& from, const QString& to)
{
    if (has_nul(from) || has_nul(to))
        return error_for(QStringLiteral("路径中含有空字符"), from, to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    for (int tries = 0;;) {
        if (MoveFileExW(win32_path(from).c_str(), win32_path(to).c_str(), 0))
            return std::nullopt;
        const int code = int(GetLastError());
        if (!regular_file::wait_out_hold(code, tries))
            return win32_error(code, from, to);
    }
}

std::optional<FileOpError> rename_checked(const regular_file::Handle& source, const QString& to)
{
    const QString& from = source.path();
    if (has_nul(from) || has_nul(to))
        return error_for(QStringLiteral("路径中含有空字符"), from, to);
    const ScopedHandle file(reopen_for_deletion(source));
    if (!file.valid()) {
        // Some file systems cannot reopen a handle: renamed by name, then checked.
        if (auto error = rename_no_replace(from, to))
            return error;
        const std::optional<regular_file::Identity> there = regular_file::identity_at(to, false);
        if (there && there->same_file(source.identity()))
            return std::nullopt;
        if (rename_no_replace(to, from))
            return error_for(QStringLiteral("文件在处理期间被替换，替换进来的文件未能改回原名"), from, to);
        return error_for(QStringLiteral("文件在处理期间被替换，未重命名"), from, to);
    }
    // Decided before the rename: afterwards the old name no longer leads to the file.
    const bool recased = regular_file::is_own_name_in_other_case(source, to);
    if (!rename_handle(file.get(), to))
        return win32_error(int(GetLastError()), from, to);
    if (recased)
        return recase(file.get(), from, to);
    return std::nullopt;
}

std::optional<FileOpError> remove_checked(const regular_file::Handle& source)
{
    const QString& path = source.path();
    const ScopedHandle file(reopen_for_deletion(source));
    if (!file.valid()) {
        const int code = int(GetLastError());
        return error_for(
            QStringLiteral("无法删除原文件（%1）").arg(regular_file::error_text(code)), path, QString(), code);
    }
    const std::optional<regular_file::Identity> now = source.current_identity();
    if (!now || *now != source.identity())
        return error_for(QStringLiteral("原文件在复制后被修改，未删除"), path);
    // Another program may have saved a new version under the name (written beside it, renamed
    // over it): the document is then no longer the one the person finds there, and both stay.
    const std::optional<regular_file::Identity> there = regular_file::identity_at(path, false);
    if (!there || !there->same_file(source.identity()))
        return error_for(QStringLiteral("原文件在处理期间被替换，未删除"), path);
    // Deleted through its handle: whatever another program has put at the path meanwhile stays.
    FILE_BASIC_INFO basic {};
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
        const int code = int(GetLastError());
        return error_for(QStringLiteral("无法删除原文件（%1）").arg(system_text(code)), path, QString(), code);
    }
    const bool read_only = basic.FileAttributes & FILE_ATTRIBUTE_READONLY;
    if (read_only && !set_read_only(file.get(), false, basic)) {
        const int code = int(GetLastError());
        return error_for(QStringLiteral("无法删除原文件（%1）").arg(system_text(code)), path, QString(), code);
    }
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = TRUE;
    if (!set_information(file.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        const int code = int(GetLastError());
        if (read_only)
            set_read_only(file.get(), true, basic);
        return error_for(
            QStringLiteral("无法删除原文件（%1）").arg(regular_file::error_text(code)), path, QString(), code);
    }
    return std::nullopt;
}

std::optional<FileOpError> flush_to_disk(QFileDevice& file)
{
    if (!file.flush())
        return error_for(file.errorString(), file.fileName());
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))))
        return system_error(int(GetLastError()), file.fileName());
    return std::nullopt;
}

} // namespace file_ops
