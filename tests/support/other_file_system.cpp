#include "tests/support/other_file_system.h"

#include "base/regular_file.h"

std::unique_ptr<QTemporaryDir> folder_on_another_file_system(const QString& than)
{
#ifdef Q_OS_WIN
    Q_UNUSED(than);
    return nullptr;
#else
    auto there = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/corvanel-test-XXXXXX"));
    const std::optional<regular_file::Identity> here_id = regular_file::identity_at(than, true);
    const std::optional<regular_file::Identity> there_id
        = there->isValid() ? regular_file::identity_at(there->path(), true) : std::nullopt;
    if (!here_id || !there_id || here_id->device == there_id->device)
        return nullptr;
    return there;
#endif
}
