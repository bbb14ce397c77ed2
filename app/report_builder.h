#pragma once

#include "worker/rename_plan.h"
#include "worker/rename_result.h"
#include "worker/undo_journal.h"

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

// What was done to a document. `Succeeded` is a success whose change is not known.
enum class Action { Copied, Moved, RenamedInPlace, Skipped, Failed, Succeeded };

// "复制", "移动", "原地改名", "跳过", "失败" (or "成功").
QString action_word(Action action);
// The action of a record, given the change the run made for it, if any.
Action action_of(const RenameResult& record, const JournalStep* change);
// The action a planned step will take.
Action action_of(const PlannedStep& step);

// One document's line of the table: its record, what was done and where it went.
struct TableRow
{
    RenameResult record;
    Action action = Action::Failed;
    QString source; // the path it had; empty when unknown
    QString target; // the path it has now; empty when nothing was done to it
};

// The records with the changes of their run (matched by index).
QList<TableRow> table_rows(const QList<RenameResult>& records, const QList<JournalStep>& changes);

// REPORT_FILE_NAME's name with ".csv" for its extension.
QString default_table_name(const QDateTime& now);

// The table as CSV (RFC 4180): a header, then one line per document, every line ended by CRLF.
// Fields holding a comma, a quote or a line break are quoted; one that a spreadsheet would take
// for a formula gets a leading apostrophe.
QString build_table(const QList<TableRow>& rows);

// UTF-8 with a byte-order mark, so a spreadsheet opens it as UTF-8 rather than the local code page.
QByteArray encode_table(const QString& csv);

// Creates or truncates `path` and writes the encoded table in one write, as write_report does.
std::optional<WriteError> write_table(const QString& path, const QString& csv);

} // namespace report
