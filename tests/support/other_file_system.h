#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A temporary folder on another file system than `than`'s, where the machine has one (Linux: the
// shared-memory file system); nothing when it has none. Moves between the two go by copy.
std::unique_ptr<QTemporaryDir> folder_on_another_file_system(const QString& than);
