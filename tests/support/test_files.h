#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to a file, failing the calling test when it cannot. Returns the path.
QString write_test_file(const QString& path, const QByteArray& bytes);
