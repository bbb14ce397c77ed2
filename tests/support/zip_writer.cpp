#include "tests/support/zip_writer.h"

#include <QFile>

#include <zip.h>

bool write_zip(const QString& path, const QList<ZipEntry>& entries, const char* password)
{
    int error = 0;
#ifdef Q_OS_WIN
    // libzip takes UTF-8 file names on Windows, not the ANSI code page.
    const QByteArray name = path.toUtf8();
#else
    const QByteArray name = QFile::encodeName(path);
#endif
    zip_t* archive = zip_open(name.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipEntry& entry : entries) {
        // libzip reads the buffers when the archive is closed; `entries` outlives that.
        zip_source_t* source
            = zip_source_buffer(archive, entry.data.constData(), static_cast<zip_uint64_t>(entry.data.size()), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0
            || (password
                && zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password) < 0)) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}
