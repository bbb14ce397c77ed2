// The .docx package reader's libzip side, built as a module of its own and loaded when the first
// .docx is read.
#include "reader/word/word_modules.h"

#include <QFile>
#include <QObject>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

namespace {

// Opens .docx packages through libzip and hands out the inflated bytes of their parts, either as a
// stream or as one buffer of limited size. The module object at the end is the way in: it creates
// a ZipDocumentPart, which opens the file, lets libzip read it through file_source_callback, and
// then opens an entry by name. A streaming document part keeps its archive open, and siblings
// opened from it read from that same archive, so it has to outlive them. Failures are passed back
// as text in the caller's error string.
const char* const DOCUMENT_PART = "word/document.xml";
const char COMPOUND_FILE_SIGNATURE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// The archive is read through QFile so that paths work the same on every platform (libzip's own
// file source wants a narrow path on Windows) and the file is opened read-only, without locks.
struct FileSource
{
    QFile file;
    // Taken once when the file is opened; both the stat answer and seeks from the end rely on it.
    qint64 size = 0;
    // Holds the reason for the last failed command until libzip asks for it with ZIP_SOURCE_ERROR.
    // It must be initialised before the first command, which the constructor of ZipDocumentPart
    // does.
    zip_error_t error;
};

// Answers libzip's commands on the FileSource passed as `user`. A negative result means failure,
// and the branch that returns it has the reason recorded in source->error first; what a
// non-negative result means depends on the command.
zip_int64_t file_source_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<FileSource*>(user);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // The QFile is already open at this point, so opening the source only means going back to
        // the start.
        if (!source->file.seek(0)) {
            zip_error_set(&source->error, ZIP_ER_SEEK, EIO);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        // A request may be larger than one read should be, so it is capped at INT_MAX. Returning
        // fewer bytes than asked is allowed, and 0 tells libzip that the end is reached.
        const qint64 wanted = static_cast<qint64>(std::min<zip_uint64_t>(length, INT_MAX));
        const qint64 got = source->file.read(static_cast<char*>(data), wanted);
        if (got < 0) {
            zip_error_set(&source->error, ZIP_ER_READ, EIO);
            return -1;
        }
        return got;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0; // the FileSource belongs to the reader
    case ZIP_SOURCE_STAT: {
        // For this command `data` is a zip_stat_t to fill in, so a shorter buffer is refused
        // before anything is written to it.
        if (length < sizeof(zip_stat_t)) {
            zip_error_set(&source->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(source->size);
        // libzip looks only at the fields whose bit is set in `valid`; without this one the size
        // would count as unknown.
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_SEEK: {
        // Turns the seek request in `data` into an absolute offset and rejects one outside the
        // file. With a size of 1000, a seek to 22 bytes before the end gives 978.
        const zip_int64_t offset = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(source->file.pos()),
                                                                  static_cast<zip_uint64_t>(source->size),
                                                                  data,
                                                                  length,
                                                                  &source->error);
        if (offset < 0)
            return -1;
        if (!source->file.seek(offset)) {
            zip_error_set(&source->error, ZIP_ER_SEEK, EIO);
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return source->file.pos();
    case ZIP_SOURCE_SUPPORTS:
        // Lists the commands handled above, and no writing ones; the list has to end with -1. A
        // command added to the switch must be added here too.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN,
                                              ZIP_SOURCE_READ,
                                              ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR,
                                              ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK,
                                              ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS,
                                              -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

QString zip_error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The message belongs to `error`, so it is copied into a QString before zip_error_fini
    // releases it.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// A further part of a package whose archive a ZipDocumentPart holds open.
class ZipSiblingPart : public word::DocxPart
{
public:
    // Takes ownership of `entry`, which must be open and not null; the destructor closes it. Path
    // and name are kept only for error messages.
    ZipSiblingPart(zip_file_t* entry, QString path, QByteArray name)
        : m_entry(entry)
        , m_path(std::move(path))
        , m_name(std::move(name))
    {
    }
    ~ZipSiblingPart() override { zip_fclose(m_entry); }
    ZipSiblingPart(const ZipSiblingPart&) = delete;
    ZipSiblingPart& operator=(const ZipSiblingPart&) = delete;

    qint64 read(char* data, qint64 size, QString& error) override
    {
        const zip_int64_t got = zip_fread(m_entry, data, static_cast<zip_uint64_t>(size));
        if (got < 0)
            error = QStringLiteral("cannot inflate %1 of '%2': %3")
                        .arg(QString::fromUtf8(m_name), m_path, QString::fromUtf8(zip_file_strerror(m_entry)));
        return got;
    }

    // Always fails with an error, unlike the document part, where a null result with no error
    // means that the package lacks the part.
    std::unique_ptr<word::DocxPart> open_sibling(const char*, QString& error) override
    {
        error = QStringLiteral("only the document part opens other parts");
        return nullptr;
    }

private:
    zip_file_t* m_entry;
    QString m_path;
    QByteArray m_name;
};

class ZipDocumentPart : public word::DocxPart
{
public:
    ZipDocumentPart() { zip_error_init(&m_source.error); }
    ~ZipDocumentPart() override
    {
        // The entry is closed before the archive it reads from. Either pointer may be null after
        // an open that failed halfway. m_source is a member and so is destroyed only after this
        // body, which leaves it valid for the callbacks that zip_discard may still make.
        if (m_entry)
            zip_fclose(m_entry);
        // Nothing is ever written, so the archive is dropped with zip_discard rather than closed
        // with zip_close.
        if (m_archive)
            zip_discard(m_archive);
        zip_error_fini(&m_source.error);
    }
    ZipDocumentPart(const ZipDocumentPart&) = delete;
    ZipDocumentPart& operator=(const ZipDocumentPart&) = delete;

    bool open(const QString& file_path, QString& failure)
    {
        if (!open_archive(file_path, failure))
            return false;
        // Part names in a package compare case-insensitively.
        const zip_int64_t index = zip_name_locate(m_archive, DOCUMENT_PART, ZIP_FL_NOCASE);
        // Index 0 is a valid entry; only a negative result means that the name was not found.
        if (index < 0) {
            failure = QStringLiteral("'%1' has no %2: not a word-processing document")
                          .arg(file_path, QLatin1String(DOCUMENT_PART));
            return false;
        }
        return open_entry(index, DOCUMENT_PART, failure);
    }

    // Another part of the package, at most `max_bytes` of it; nothing, without a failure, when the
    // package has no such part.
    std::optional<QByteArray> read_part(const char* name, qint64 max_bytes, bool& cut, QString& failure)
    {
        const zip_int64_t index = zip_name_locate(m_archive, name, ZIP_FL_NOCASE);
        if (index < 0)
            return std::nullopt;
        if (!open_entry(index, name, failure))
            return std::nullopt;
        // One byte more than the limit is requested, to tell a part that just fits from a longer
        // one. With max_bytes 100, a part of 250 bytes fills all 101, so `cut` is true and 100 are
        // kept; a part of exactly 100 ends at size 100 and `cut` is false.
        QByteArray data(static_cast<int>(max_bytes + 1), Qt::Uninitialized);
        qint64 size = 0;
        // zip_fread may return less than asked, so reading goes on until the buffer is full or 0
        // marks the end of the part.
        while (size < data.size()) {
            const zip_int64_t got
                = zip_fread(m_entry, data.data() + size, static_cast<zip_uint64_t>(data.size() - size));
            if (got < 0) {
                failure = QStringLiteral("cannot inflate %1 of '%2': %3")
                              .arg(QLatin1String(name), m_path, QString::fromUtf8(zip_file_strerror(m_entry)));
                return std::nullopt;
            }
            if (got == 0)
                break;
            size += got;
        }
        // Set only when data is returned; on the earlier returns the caller's value is left as it
        // was.
        cut = size > max_bytes;
        data.truncate(static_cast<int>(std::min(size, max_bytes)));
        return data;
    }

    // Opens the file and the archive but no entry, so it also serves packages whose document part
    // is not wanted. It must succeed before any lookup by name.
    bool open_archive(const QString& file_path, QString& failure)
    {
        m_path = file_path;
        m_source.file.setFileName(file_path);
        if (!m_source.file.open(QIODevice::ReadOnly)) {
            failure = QStringLiteral("%1: '%2'").arg(m_source.file.errorString(), file_path);
            return false;
        }
        m_source.size = m_source.file.size();

        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_function_create(file_source_callback, &m_source, &error);
        // On success the archive takes over the source; on failure the source stays with this
        // function, which frees it below.
        if (source)
            m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!m_archive) {
            // The code is read out before zip_error_fini clears the error.
            const int code = zip_error_code_zip(&error);
            zip_error_fini(&error);
            if (source)
                zip_source_free(source);
            // libzip has moved the file position while looking for the archive's directory, so the
            // signature check has to go back to the start.
            m_source.file.seek(0);
            // The length 8 is given explicitly because the array also holds a terminating null.
            // The signature is checked only when libzip found no zip archive at all; other errors
            // keep libzip's own text.
            if (code == ZIP_ER_NOZIP && m_source.file.read(8) == QByteArray(COMPOUND_FILE_SIGNATURE, 8))
                failure = QStringLiteral("'%1' is a compound file, not a zip archive: an encrypted document or a "
                                         "Word 97-2003 document")
                              .arg(file_path);
            else
                failure
                    = QStringLiteral("'%1' cannot be opened as a zip archive: %2").arg(file_path, zip_error_text(code));
            return false;
        }
        zip_error_fini(&error);
        return true;
    }

    // Makes the entry the one that read() and the destructor work on. The name is stored first, so
    // that later read errors can mention it.
    bool open_entry(zip_int64_t index, const char* name, QString& failure)
    {
        m_part_name = name;
        m_entry = open_index(index, name, failure);
        return m_entry != nullptr;
    }

    // The entry at `index`, unless it is encrypted or cannot be opened.
    zip_file_t* open_index(zip_int64_t index, const char* name, QString& failure)
    {
        const QString& file_path = m_path;
        zip_stat_t stat;
        // Encryption is checked first to give a clear message. If the stat fails or does not give
        // the method, the code goes on to zip_fopen_index, which reports its own error.
        if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0
            && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            failure = QStringLiteral("%1 of '%2' is encrypted").arg(QLatin1String(name), file_path);
            return nullptr;
        }
        zip_file_t* entry = zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0);
        if (!entry)
            failure = QStringLiteral("cannot open %1 of '%2': %3")
                          .arg(QLatin1String(name), file_path, QString::fromUtf8(zip_strerror(m_archive)));
        return entry;
    }

    // Leaves m_entry and m_part_name alone, so the document part can be read further while the
    // sibling is open. A null result with `failure` untouched means that there is no such part;
    // otherwise `failure` says why it could not be opened.
    std::unique_ptr<word::DocxPart> open_sibling(const char* name, QString& failure) override
    {
        const zip_int64_t index = zip_name_locate(m_archive, name, ZIP_FL_NOCASE);
        if (index < 0)
            return nullptr;
        zip_file_t* entry = open_index(index, name, failure);
        if (!entry)
            return nullptr;
        return std::make_unique<ZipSiblingPart>(entry, m_path, QByteArray(name));
    }

    // Returns the number of bytes inflated, 0 at the end of the part, or a negative value with
    // `error` set. It needs an entry opened by open().
    qint64 read(char* data, qint64 size, QString& error) override
    {
        const zip_int64_t got = zip_fread(m_entry, data, static_cast<zip_uint64_t>(size));
        if (got < 0)
            error = QStringLiteral("cannot inflate %1 of '%2': %3")
                        .arg(QString::fromUtf8(m_part_name), m_path, QString::fromUtf8(zip_file_strerror(m_entry)));
        return got;
    }

private:
    QString m_path;
    QByteArray m_part_name = DOCUMENT_PART; // of the entry open, for errors
    FileSource m_source;
    zip_t* m_archive = nullptr;
    zip_file_t* m_entry = nullptr;
};

// Each call works on a ZipDocumentPart of its own, so the module itself keeps no state between
// calls.
class DocxZipModule : public QObject, public word::DocxPackageModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.corvanel.DocxPackageModule/1.2")
    Q_INTERFACES(word::DocxPackageModule)

public:
    std::unique_ptr<word::DocxPart> open_document_part(const QString& path, QString& error) override
    {
        auto part = std::make_unique<ZipDocumentPart>();
        // On failure the half-opened part is destroyed here, which releases whatever it had
        // already opened.
        if (!part->open(path, error))
            return nullptr;
        return part;
    }

    std::optional<QByteArray>
    read_part(const QString& path, const char* name, qint64 max_bytes, bool& cut, QString& error) override
    {
        // The archive lives only for this call, and the returned bytes are a separate buffer.
        // open_archive is used instead of open(), so a package without a document part can still
        // be read. An empty result with `error` untouched means that the part is absent.
        ZipDocumentPart archive;
        if (!archive.open_archive(path, error))
            return std::nullopt;
        return archive.read_part(name, max_bytes, cut, error);
    }
};

} // namespace

#include "docx_zip_module.moc"
