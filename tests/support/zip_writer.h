#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct ZipEntry
{
    QByteArray name;
    QByteArray data;
};

// Writes a zip archive of the entries, as .docx fixtures are made; with a password every entry is
// AES-encrypted. False when the archive cannot be written.
bool write_zip(const QString& path, const QList<ZipEntry>& entries, const char* password = nullptr);
