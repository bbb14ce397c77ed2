#pragma once

#include <QString>
#include <QVector>

#include <memory>

// The top-level streams of a compound file (OLE2 structured storage, the container of Word
// 97-2003 documents), read through whichever backend this build has: libgsf where it was built,
// the built-in reader (compound_file.h) always. Read-only.
namespace word {

class CompoundStream
{
public:
    virtual ~CompoundStream() = default;
    virtual qint64 size() const = 0;
    // Reads exactly `size` bytes at `offset` into `data`; false with `error` set when it cannot.
    virtual bool read(qint64 offset, qint64 size, char* data, QString& error) = 0;
};

// Streams opened from a storage must not outlive it.
class CompoundStorage
{
public:
    virtual ~CompoundStorage() = default;
    // The top-level stream of this name, or null: with `error` empty when there is no such stream,
    // with the reason when it is there but cannot be read.
    virtual std::unique_ptr<CompoundStream> open_stream(const QString& name, QString& error) = 0;
};

// Opens the compound file at a path; null with `error` set when it is none or cannot be read.
using CompoundOpener = std::unique_ptr<CompoundStorage> (*)(const QString& path, QString& error);

struct CompoundBackend
{
    const char* name;
    CompoundOpener open;
};

// Every backend of this build, the default first.
QVector<CompoundBackend> compound_backends();

// Opens with the default backend.
std::unique_ptr<CompoundStorage> open_compound_storage(const QString& path, QString& error);

} // namespace word
