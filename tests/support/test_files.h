#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to a file, failing the calling test when it cannot. Returns the path.
QString write_test_file(const QString& path, const QByteArray& bytes);

// A one-page PDF whose page contents are `references` uses of one Flate-compressed stream of
// `content`: a few kilobytes that can cost a reader gigabytes or minutes.
QByteArray pdf_with_page_content(const QByteArray& content, int references = 1);
