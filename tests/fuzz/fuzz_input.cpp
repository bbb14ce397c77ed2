/*
 * Gives every fuzz target the same setup and one input file, whose path stays the same for a given
 * extension. A folder, open or write that fails aborts the run, so a reader never gets stale or
 * partial input.
 */
#include "tests/fuzz/fuzz_input.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace fuzz_input {
namespace {

QTemporaryDir& folder()
{
    // Built on the first call, which initialise makes, so the folder lasts until the process
    // exits.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/corvanel-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/corvanel-fuzz-XXXXXX"));
    return dir;
}

} // namespace

void initialise(int* argc, char*** argv)
{
    static std::unique_ptr<QCoreApplication> app(new QCoreApplication(*argc, *argv));
    if (!folder().isValid())
        std::abort();
}

QString write(const uint8_t* data, size_t size, const char* extension)
{
    const QString path = folder().filePath(QStringLiteral("input") + QLatin1String(extension));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

} // namespace fuzz_input
