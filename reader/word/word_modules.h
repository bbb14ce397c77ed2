#pragma once

#include "reader/word/compound_storage.h"

#include <QByteArray>
#include <QtPlugin>

#include <memory>
#include <optional>

// The containers of Word documents, read by libraries that live in modules of their own
// (reader_module.h): only a process that reads such a document loads libzip or libgsf.
namespace word {

// A part of a .docx package (the document part unless said otherwise), inflated as it is read.
class DocxPart
{
public:
    virtual ~DocxPart() = default;
    // Up to `size` bytes into `data`: how many were read, 0 at the end, -1 with `error` set.
    virtual qint64 read(char* data, qint64 size, QString& error) = 0;
    // Another part of the same package (e.g. "word/styles.xml"), inflated as it is read, so that a
    // reader that needs only its beginning stops there; null with `error` empty when there is no
    // such part, null with `error` set when it cannot be opened. It reads through this part's
    // archive, which is opened once: it must not outlive this part.
    virtual std::unique_ptr<DocxPart> open_sibling(const char* name, QString& error) = 0;
};

// libzip: opens a .docx package and its document part.
class DocxPackageModule
{
public:
    static constexpr const char* MODULE_KIND = ".docx读取模块";

    virtual ~DocxPackageModule() = default;
    // The document part of the package at `path`, or null with `error` set.
    virtual std::unique_ptr<DocxPart> open_document_part(const QString& path, QString& error) = 0;
    // Up to `max_bytes` of the inflated part `name` (e.g. "word/styles.xml") of the package at
    // `path`, `cut` set when it holds more; nothing with `error` empty when there is no such part,
    // nothing with `error` set when it cannot be read.
    virtual std::optional<QByteArray>
    read_part(const QString& path, const char* name, qint64 max_bytes, bool& cut, QString& error) = 0;
};

// libgsf: opens a compound file.
class CompoundFileModule
{
public:
    static constexpr const char* MODULE_KIND = "复合文档读取模块";

    virtual ~CompoundFileModule() = default;
    virtual std::unique_ptr<CompoundStorage> open_storage(const QString& path, QString& error) = 0;
};

} // namespace word

Q_DECLARE_INTERFACE(word::DocxPackageModule, "org.corvanel.DocxPackageModule/1.2")
Q_DECLARE_INTERFACE(word::CompoundFileModule, "org.corvanel.CompoundFileModule/1.0")
