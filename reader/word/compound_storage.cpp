/*
 * Chooses the backend that opens a compound file: the libgsf module in builds that have it,
 * otherwise the built-in reader.
 */
#include "reader/word/compound_storage.h"

#include "reader/word/compound_file.h"
#ifdef CORVANEL_HAVE_LIBGSF
#include "reader/reader_module.h"
#include "reader/word/compound_storage_gsf.h"
#include "reader/word/word_modules.h"
#endif

namespace word {

#ifdef CORVANEL_HAVE_LIBGSF
namespace {

// A function-local static, so the module object is created on first use and shared by both callers
// below.
reader_module::Cached<CompoundFileModule>& libgsf()
{
    static reader_module::Cached<CompoundFileModule> module(QStringLiteral("corvanel_word_gsf"));
    return module;
}

} // namespace

// A missing module is an error here; there is no fallback.
std::unique_ptr<CompoundStorage> open_gsf_storage(const QString& path, QString& error)
{
    const std::variant<CompoundFileModule*, QString> module = libgsf().get();
    if (const auto* failure = std::get_if<QString>(&module)) {
        error = *failure;
        return nullptr;
    }
    return std::get<CompoundFileModule*>(module)->open_storage(path, error);
}
#endif

// The libgsf entry is listed even in builds without it, with a null opener, so callers must test
// `open` before calling it.
QVector<CompoundBackend> compound_backends()
{
    return {
#ifdef CORVANEL_HAVE_LIBGSF
        {"libgsf", open_gsf_storage},
#else
        {"libgsf", nullptr},
#endif
        {"compound_file", CompoundFile::open_file},
    };
}

std::unique_ptr<CompoundStorage> open_compound_storage(const QString& path, QString& error)
{
#ifdef CORVANEL_HAVE_LIBGSF
    // Our own reader stands in where the module is missing, as it does on Windows.
    const std::variant<CompoundFileModule*, QString> module = libgsf().get();
    // Only a missing module leads to the built-in reader. A file the module rejects is not tried
    // again.
    if (auto* const* gsf = std::get_if<CompoundFileModule*>(&module))
        return (*gsf)->open_storage(path, error);
#endif
    return CompoundFile::open_file(path, error);
}

} // namespace word
