#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Parts of a zip package (an OpenDocument or OFD file), read through the same libzip module as
// .docx packages (word_modules.h): each inflated only up to a limit, so an archive that inflates
// to gigabytes costs no more than the limit.
namespace zip_parts {

struct Part
{
    std::optional<QByteArray> data; // nothing when the package has no such part or it failed
    bool cut = false; // the part holds more than the limit
    QString error; // set when the package or the part cannot be read; empty for a missing part
};

// Up to `max_bytes` of the part `name` (compared without case) of the package at `path`.
Part read(const QString& path, const QString& name, qint64 max_bytes);

} // namespace zip_parts
