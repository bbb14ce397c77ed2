#pragma once

#include "worker/rename_result.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QIODevice;

// The processing report: its text is a pure function of the records, the output directory and the
// time, so it can be built and checked without a window; writing it is a separate step.
namespace report {

// Replaces each "{name}" whose name is a key of `values` in one pass over `text`. Inserted values
// are never scanned again, so braces inside them stay as they are; unknown names stay untouched.
QString fill_template(const QString& text, const QHash<QString, QString>& values);

// REPORT_FILE_NAME with the time as "yyyyMMdd_HHmmss".
QString default_file_name(const QDateTime& now);

// The whole report with "\n" line ends; `now` fills the header's time as "yyyy-MM-dd HH:mm:ss".
QString build_report(const QList<RenameResult>& records, const QString& output_dir, const QDateTime& now);

// UTF-8 without a byte-order mark, each "\n" turned into the platform's line separator.
QByteArray encode_report(const QString& text);

struct WriteError
{
    enum class Code { OpenFailed, WriteFailed };
    Code code;
    QString message; // for the person: the path and the system's own text
};

// Writes the encoded report into an open device in one write.
std::optional<WriteError> write_report(QIODevice& device, const QString& text, const QString& path);

// Creates or truncates `path`, writes the report in one write and closes the file, also on failure.
std::optional<WriteError> write_report(const QString& path, const QString& text);

} // namespace report
