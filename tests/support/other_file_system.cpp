#include "tests/support/other_file_system.h"

#include "base/regular_file.h"
#include "tests/support/wine.h"

#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Folders where another file system may be found: the shared-memory one on Linux (under Wine
// through its drive for the host's root), the other fixed drives on Windows.
QStringList candidates()
{
#ifdef Q_OS_WIN
    QStringList found;
    if (running_under_wine())
        found << QStringLiteral("Z:/dev/shm");
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        const QString root = QStringLiteral("%1:/").arg(QChar(u'A' + letter));
        if ((drives & (1u << letter)) && GetDriveTypeW(reinterpret_cast<const wchar_t*>(root.utf16())) == DRIVE_FIXED)
            found << root;
    }
    return found;
#else
    return {QStringLiteral("/dev/shm")};
#endif
}

} // namespace

std::unique_ptr<QTemporaryDir> folder_on_another_file_system(const QString& than)
{
    const std::optional<regular_file::Identity> here = regular_file::identity_at(than, true);
    if (!here)
        return nullptr;
    for (const QString& folder : candidates()) {
        auto there = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/corvanel-test-XXXXXX"));
        const std::optional<regular_file::Identity> there_id
            = there->isValid() ? regular_file::identity_at(there->path(), true) : std::nullopt;
        if (there_id && there_id->device != here->device)
            return there;
    }
    return nullptr;
}
