/*
 * Reads one part of a zip package through the libzip module, turning a module that cannot load
 * into an ordinary read error.
 */
#include "reader/zip_parts.h"

#include "reader/reader_module.h"
#include "reader/word/word_modules.h"

namespace zip_parts {

Part read(const QString& path, const QString& name, qint64 max_bytes)
{
    static reader_module::Cached<word::DocxPackageModule> libzip(QStringLiteral("corvanel_word_zip"));
    Part part;
    const std::variant<word::DocxPackageModule*, QString> module = libzip.get();
    if (const auto* error = std::get_if<QString>(&module)) {
        part.error = QStringLiteral("cannot read '%1': %2").arg(path, *error);
        return part;
    }
    // Holds the UTF-8 bytes for the call, which fills cut and error in the same Part as data.
    const QByteArray encoded = name.toUtf8();
    part.data = std::get<word::DocxPackageModule*>(module)->read_part(
        path, encoded.constData(), max_bytes, part.cut, part.error);
    return part;
}

} // namespace zip_parts
