// Compound files through libgsf, the backend of builds that have GLib: a module of its own, loaded
// when the first .doc is read.
#include "reader/word/word_modules.h"

#include <QFile>
#include <QObject>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

namespace word {
namespace {

// GLib's type system and libgsf's own types are set up once per process; the C++ runtime makes
// the first call thread-safe, and the worker thread may well be the first to get here.
void ensure_gsf_initialised()
{
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    Q_UNUSED(initialised);
}

template<typename T> class GObjectRef
{
public:
    explicit GObjectRef(T* object = nullptr)
        : m_ptr(object)
    {
    }
    ~GObjectRef()
    {
        if (m_ptr)
            g_object_unref(m_ptr);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    T* get() const { return m_ptr; }

private:
    T* m_ptr;
};

struct ErrorRef
{
    ~ErrorRef()
    {
        if (error)
            g_error_free(error);
    }
    QString message() const { return error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error"); }
    GError* error = nullptr;
};

class GsfStream : public CompoundStream
{
public:
    GsfStream(GsfInput* input, QString name)
        : m_input(input)
        , m_name(std::move(name))
    {
    }
    qint64 size() const override { return gsf_input_size(m_input.get()); }
    bool read(qint64 offset, qint64 size, char* data, QString& error) override
    {
        if (size == 0)
            return true;
        if (gsf_input_seek(m_input.get(), offset, G_SEEK_SET)
            || !gsf_input_read(m_input.get(), static_cast<size_t>(size), reinterpret_cast<guint8*>(data))) {
            error = QStringLiteral("cannot read %1 bytes at offset %2 of the %3 stream")
                        .arg(size)
                        .arg(offset)
                        .arg(m_name);
            return false;
        }
        return true;
    }

private:
    GObjectRef<GsfInput> m_input;
    QString m_name;
};

class GsfStorage : public CompoundStorage
{
public:
    GsfStorage(GsfInput* input, GsfInfile* infile)
        : m_input(input)
        , m_infile(infile)
    {
    }
    std::unique_ptr<CompoundStream> open_stream(const QString& name, QString& error) override
    {
        // libgsf tells no reason: a damaged chain and a missing stream look alike.
        error.clear();
        GsfInput* child = gsf_infile_child_by_name(m_infile.get(), name.toUtf8().constData());
        if (!child)
            return nullptr;
        return std::make_unique<GsfStream>(child, name);
    }

private:
    GObjectRef<GsfInput> m_input;
    GObjectRef<GsfInfile> m_infile;
};

std::unique_ptr<CompoundStorage> open_gsf_storage(const QString& path, QString& error)
{
    ensure_gsf_initialised();
    ErrorRef input_error;
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &input_error.error);
    if (!input) {
        error = input_error.message();
        return nullptr;
    }
    ErrorRef infile_error;
    GsfInfile* infile = gsf_infile_msole_new(input, &infile_error.error);
    if (!infile) {
        g_object_unref(input);
        error = infile_error.message();
        return nullptr;
    }
    return std::make_unique<GsfStorage>(input, infile);
}

class GsfModule : public QObject, public CompoundFileModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.corvanel.CompoundFileModule/1.0")
    Q_INTERFACES(word::CompoundFileModule)

public:
    std::unique_ptr<CompoundStorage> open_storage(const QString& path, QString& error) override
    {
        return open_gsf_storage(path, error);
    }
};

} // namespace
} // namespace word

#include "compound_file_gsf_module.moc"
