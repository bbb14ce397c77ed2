#include "reader/word/compound_storage.h"

#include "reader/word/compound_file.h"
#ifdef CORVANEL_HAVE_LIBGSF
#include "reader/word/compound_storage_gsf.h"
#endif

namespace word {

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
    return open_gsf_storage(path, error);
#else
    return CompoundFile::open_file(path, error);
#endif
}

} // namespace word
