#include "worker/staged_copy.h"

#include "base/path_rules.h"
#include "base/regular_file.h"
#include "worker/sha256.h"
#include "worker/temporary_files.h"

#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <io.h>
#include <windows.h>

// Windows: a named temporary through Qt, flushed with FlushFileBuffers, renamed into place.
namespace file_ops {
namespace {

constexpr qint64 CHUNK = 256 * 1024;

// Copies the source's bytes as they were when it was opened, hashing them on
// the way: never more than the size seen then, and a source that shrank or
// changed meanwhile fails the copy.
template<typename Write>
std::optional<QString> copy_contents(const regular_file::Handle& source, Sha256& hash, Write write)
{
    const qint64 size = source.identity().size;
    QByteArray buffer(int(std::min<qint64>(CHUNK, std::max<qint64>(size, 1))), Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < size) {
        int code = 0;
        const qint64 got = source.read_at(offset, buffer.data(), std::min<qint64>(buffer.size(), size - offset), code);
        if (got < 0)
            return system_text(code);
        if (got == 0)
            return QStringLiteral("源文件在复制期间变短了");
        if (auto error = write(buffer.constData(), got))
            return error;
        hash.add(buffer.constData(), got);
        offset += got;
    }
    if (auto changed = source.changed_since_open())
        return changed;
    return std::nullopt;
}

} // namespace

StagedCopy::StagedCopy(StagedCopy&& other) noexcept
    : m_from(std::move(other.m_from))
    , m_to(std::move(other.m_to))
    , m_fingerprint(std::move(other.m_fingerprint))
    , m_temporary(std::move(other.m_temporary))
    , m_released(std::exchange(other.m_released, QString()))
    , m_accessed(other.m_accessed)
    , m_modified(other.m_modified)
    , m_permissions(other.m_permissions)
{
}

StagedCopy& StagedCopy::operator=(StagedCopy&& other) noexcept
{
    if (this != &other) {
        discard();
        m_from = std::move(other.m_from);
        m_to = std::move(other.m_to);
        m_fingerprint = std::move(other.m_fingerprint);
        m_temporary = std::move(other.m_temporary);
        m_released = std::exchange(other.m_released, QString());
        m_accessed = other.m_accessed;
        m_modified = other.m_modified;
        m_permissions = other.m_permissions;
    }
    return *this;
}

StagedCopy::~StagedCopy()
{
    discard();
}

std::variant<StagedCopy, FileOpError>
StagedCopy::write(const regular_file::Handle& source, const QString& to, DataPath /* no kernel copy here */)
{
    const QString& from = source.path();
    if (has_nul(from) || has_nul(to))
        return error_for(QStringLiteral("路径中含有空字符"), from, to);
    StagedCopy copy;
    copy.m_from = from;
    copy.m_to = to;
    // The temporary lies beside the target, so the final step is a rename within
    // one directory.
    copy.m_temporary = std::make_unique<QTemporaryFile>(temporary_files::template_in(path_rules::directory(to)));
    QTemporaryFile& temporary = *copy.m_temporary;
    temporary.setAutoRemove(true);
    if (!temporary.open())
        return error_for(temporary.errorString(), from, to);
    temporary_files::mark_in_use(temporary);
    Sha256 hash;
    const auto error = copy_contents(source, hash, [&](const char* data, qint64 size) -> std::optional<QString> {
        while (size > 0) {
            const qint64 written = temporary.write(data, size);
            if (written <= 0)
                return temporary.errorString();
            data += written;
            size -= written;
        }
        return std::nullopt;
    });
    if (error)
        return error_for(*error, from, to);
    if (!temporary.flush())
        return error_for(temporary.errorString(), from, to);
    // A rename within the volume keeps the file ID: the landed file is this one.
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(temporary.handle())), &info)) {
        const int code = int(GetLastError());
        return system_error(code, from, to);
    }
    copy.m_fingerprint.device = info.dwVolumeSerialNumber;
    copy.m_fingerprint.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Set when the group is flushed: a flush after them could move the access
    // time again.
    copy.m_accessed = source.access_time();
    copy.m_modified = source.modification_time();
    copy.m_permissions = source.permissions();
    copy.m_fingerprint.size = source.identity().size;
    copy.m_fingerprint.modified_ms = source.modification_time().toMSecsSinceEpoch();
    copy.m_fingerprint.sha256 = hash.result();
    return copy;
}

std::optional<FileOpError> make_durable(std::vector<StagedCopy*>& copies)
{
    for (StagedCopy* copy : copies) {
        QTemporaryFile& temporary = *copy->m_temporary;
        if (temporary.isOpen()) {
            const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(temporary.handle()));
            if (!FlushFileBuffers(handle))
                return error_for(system_text(int(GetLastError())), copy->m_from, copy->m_to);
            if (!temporary.setFileTime(copy->m_accessed, QFileDevice::FileAccessTime)
                || !temporary.setFileTime(copy->m_modified, QFileDevice::FileModificationTime)
                || !temporary.setPermissions(copy->m_permissions))
                return error_for(temporary.errorString(), copy->m_from, copy->m_to);
            // Windows renames no file that is still open here.
            temporary.close();
        }
    }
    return std::nullopt;
}

std::optional<FileOpError> StagedCopy::land()
{
    // Qt's temporary-file engine keeps its handle, opened without delete sharing,
    // until the object is destroyed; a rename while it lives fails with a sharing
    // violation.
    if (m_temporary) {
        m_released = m_temporary->fileName();
        m_temporary->setAutoRemove(false);
        m_temporary.reset();
    }
    if (auto error = rename_no_replace(m_released, m_to)) {
        error->message = error_for(system_text(error->code), m_from, m_to).message;
        // A name another program took leaves the copy staged under its temporary name.
        if (!is_name_taken(*error)) {
            remove_temporary(m_released);
            m_released.clear();
        }
        return error;
    }
    m_released.clear();
    return std::nullopt;
}

bool StagedCopy::can_land_elsewhere() const
{
    return m_temporary || !m_released.isEmpty();
}

void StagedCopy::discard()
{
    if (!m_released.isEmpty()) {
        remove_temporary(m_released);
        m_released.clear();
    }
    if (!m_temporary)
        return;
    const QString name
        = m_temporary->isOpen() || QFile::exists(m_temporary->fileName()) ? m_temporary->fileName() : QString();
    m_temporary->setAutoRemove(false);
    m_temporary.reset();
    if (!name.isEmpty())
        remove_temporary(name);
}

void StagedCopy::remove_temporary(const QString& name)
{
    // A copy of a read-only document is read-only already; Windows deletes no
    // read-only file.
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(name);
}

} // namespace file_ops
