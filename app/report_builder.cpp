/*
 * Builds the text report and the CSV table of a run, and writes either to disk. Records pass
 * through fill_template for the report, or through table_rows and build_table for the table; the
 * result is then encoded to bytes and written by write_bytes, which both share. Building and
 * encoding touch no file, and the writers return an error value, with nullopt for success. Line
 * endings differ by path: report text uses "\n" until encode_report, while CSV lines end in "\r\n"
 * from the start.
 */
#include "app/report_builder.h"

#include "app/config.h"

#include <QFile>
#include <QLocale>

namespace report {

namespace {

// ASCII letters, digits and underscore only; any other character, a space for instance, ends the
// name and leaves the braces as plain text.
bool is_name_char(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

QString format_time(const QDateTime& time, const QString& pattern)
{
    // The C locale keeps ASCII digits whatever the user's locale.
    return QLocale::c().toString(time, pattern);
}

} // namespace

// Fills {name} places in one pass from left to right. Values go straight to the output and are not
// scanned again, so a first line that reads "{reason}" stays as written. With only a = x known,
// "{a}{b}" gives "x{b}"; "{{a}}" gives "{x}", because the first brace is followed by no name and
// is kept.
QString fill_template(const QString& text, const QHash<QString, QString>& values)
{
    QString out;
    out.reserve(text.size());
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(QLatin1Char('{'), pos);
        if (open < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, open - pos);
        int end = open + 1;
        while (end < text.size() && is_name_char(text.at(end)))
            ++end;
        // The name must be closed by a brace before the text ends and hold at least one character,
        // so "{}" and a trailing "{abc" are kept literally.
        if (end < text.size() && text.at(end) == QLatin1Char('}') && end > open + 1) {
            const auto found = values.constFind(text.mid(open + 1, end - open - 1));
            if (found != values.constEnd()) {
                out += found.value();
                // Continues after the closing brace; the continue skips the fallback below, which
                // would add a stray opening brace.
                pos = end + 1;
                continue;
            }
        }
        // Not a known placeholder: keep the brace and go on scanning right after it.
        out += QLatin1Char('{');
        pos = open + 1;
    }
    return out;
}

QString default_file_name(const QDateTime& now)
{
    // The time pattern has no colons, which Windows does not allow in file names.
    return fill_template(Config::REPORT_FILE_NAME,
                         {{QStringLiteral("timestamp"), format_time(now, QStringLiteral("yyyyMMdd_HHmmss"))}});
}

// The items are joined first and then put into the report as the single value "details". That
// works for document texts containing braces only because fill_template does not rescan its
// values. With no records the details are empty and the total is 0.
QString build_report(const QList<RenameResult>& records, const QString& output_dir, const QDateTime& now)
{
    QString details;
    for (const RenameResult& record : records) {
        details += fill_template(Config::DETAIL_ITEM_TEMPLATE,
                                 {
                                     {QStringLiteral("index"), QString::number(record.index)},
                                     {QStringLiteral("original_name"), record.original_name},
                                     {QStringLiteral("status"), status_word(record.status)},
                                     {QStringLiteral("first_line"), record.first_line},
                                     {QStringLiteral("new_name"), record.new_name},
                                     {QStringLiteral("reason"), record.reason},
                                 });
    }
    const OutcomeCounts counts = count_outcomes(records);
    return fill_template(Config::REPORT_TEMPLATE,
                         {
                             {QStringLiteral("timestamp"), format_time(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                             {QStringLiteral("output_dir"), output_dir},
                             {QStringLiteral("total_files"), QString::number(records.size())},
                             {QStringLiteral("success_count"), QString::number(counts.success)},
                             {QStringLiteral("fail_count"), QString::number(counts.fail)},
                             {QStringLiteral("skip_count"), QString::number(counts.skip)},
                             {QStringLiteral("details"), details},
                         });
}

QByteArray encode_report(const QString& text)
{
#ifdef Q_OS_WIN
    QString lines = text;
    // The file is opened without Qt's text mode, so the line ends are converted here. The text
    // should hold bare "\n": an existing "\r\n" would come out as "\r\r\n".
    lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return lines.toUtf8();
#else
    return text.toUtf8();
#endif
}

namespace {

// Needs a device already open for writing; the path serves only the message. Anything but the full
// byte count is an error, with a negative count meaning the device itself failed.
std::optional<WriteError> write_bytes(QIODevice& device, const QByteArray& bytes, const QString& path)
{
    const qint64 written = device.write(bytes);
    if (written == bytes.size())
        return std::nullopt;
    // A short write sets no error of its own, so it gets a message here.
    const QString reason
        = written < 0 ? device.errorString() : QStringLiteral("只写入了 %1 / %2 字节").arg(written).arg(bytes.size());
    return WriteError {WriteError::Code::WriteFailed, QStringLiteral("%1: %2").arg(path, reason)};
}

// Opening truncates, so an existing file at this path loses its contents before the first byte is
// written.
std::optional<WriteError> write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Unbuffered, so a full disk shows up in this write and not later in close().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return WriteError {WriteError::Code::OpenFailed, QStringLiteral("%1: %2").arg(path, file.errorString())};
    auto error = write_bytes(file, bytes, path);
    file.close();
    return error;
}

// The apostrophe goes in before quoting, so that it ends up inside the quotes: =A,"b" first
// becomes '=A,"b" and finally "'=A,""b""". A plain "-5" also gets one and reads '-5. An empty
// value stays empty and unquoted.
QString csv_field(const QString& value)
{
    QString field = value;
    // "=1+1" or "@SUM(...)" from a document's first line must stay text in a spreadsheet.
    static const QString FORMULA_STARTS = QStringLiteral("=+-@\t\r");
    if (!field.isEmpty() && FORMULA_STARTS.contains(field.at(0)))
        field.prepend(QLatin1Char('\''));
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n'))
        || field.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added, or the outer pair would be
        // doubled as well.
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

// The same line end on every platform; nothing later in the table's path converts it.
QString csv_line(const QStringList& fields)
{
    QStringList quoted;
    for (const QString& field : fields)
        quoted << csv_field(field);
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

} // namespace

// For a device the caller has opened and will close; the path here only names the target in an
// error message.
std::optional<WriteError> write_report(QIODevice& device, const QString& text, const QString& path)
{
    return write_bytes(device, encode_report(text), path);
}

std::optional<WriteError> write_report(const QString& path, const QString& text)
{
    return write_file(path, encode_report(text));
}

// Succeeded leaves the switch and shares the final return, so the function has a word for a value
// outside the enum too.
QString action_word(Action action)
{
    switch (action) {
    case Action::Copied:
        return QStringLiteral("复制");
    case Action::Moved:
        return QStringLiteral("移动");
    case Action::RenamedInPlace:
        return QStringLiteral("原地改名");
    case Action::Skipped:
        return QStringLiteral("跳过");
    case Action::Failed:
        return QStringLiteral("失败");
    case Action::Succeeded:
        break;
    }
    return QStringLiteral("成功");
}

// Status decides before the journal: a failed or skipped record keeps that action even if a change
// is passed. A success without a journal step can only be called Succeeded, since nothing tells
// how it was done.
Action action_of(const RenameResult& record, const JournalStep* change)
{
    if (record.status == RenameStatus::Failed)
        return Action::Failed;
    if (record.status == RenameStatus::Skipped)
        return Action::Skipped;
    if (!change)
        return Action::Succeeded;
    switch (change->kind) {
    case JournalStep::Kind::Copied:
        return Action::Copied;
    case JournalStep::Kind::Moved:
        return Action::Moved;
    case JournalStep::Kind::Renamed:
        break;
    }
    return Action::RenamedInPlace;
}

// The counterpart for a predicted step. It does not return Succeeded: a step without an action is
// Failed or Skipped by its record's status.
Action action_of(const PlannedStep& step)
{
    switch (step.action) {
    case RenameAction::Copy:
        return Action::Copied;
    case RenameAction::Move:
        return Action::Moved;
    case RenameAction::RenameInPlace:
        return Action::RenamedInPlace;
    case RenameAction::None:
        break;
    }
    return step.record.status == RenameStatus::Failed ? Action::Failed : Action::Skipped;
}

// Pairs each record with its journal step by index and keeps the order of the records. Source and
// target stay empty for a record without a step.
QList<TableRow> table_rows(const QList<RenameResult>& records, const QList<JournalStep>& changes)
{
    // Holds pointers into `changes`, valid because that list is neither altered nor released
    // during the call. If two changes share an index, the later one replaces the earlier.
    QHash<int, const JournalStep*> by_index;
    for (const JournalStep& change : changes)
        by_index.insert(change.index, &change);
    QList<TableRow> rows;
    for (const RenameResult& record : records) {
        // Looked up for successes only, so a skipped or failed record gets no paths; value() gives
        // a null pointer when the index has no step.
        const JournalStep* change = record.success ? by_index.value(record.index) : nullptr;
        TableRow row;
        row.record = record;
        row.action = action_of(record, change);
        if (change) {
            row.source = change->from;
            row.target = change->to;
        }
        rows.append(row);
    }
    return rows;
}

QString default_table_name(const QDateTime& now)
{
    QString name = default_file_name(now);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension is replaced: "a.b.txt" becomes "a.b.csv". A name with no dot, or
    // with its only dot in front, is kept whole and gets ".csv" added.
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".csv");
}

QString build_table(const QList<TableRow>& rows)
{
    // The ten headings must stay in the same order as the fields of each row below; nothing else
    // ties a column to its title.
    QString csv = csv_line({QStringLiteral("序号"),
                            QStringLiteral("原文件名"),
                            QStringLiteral("处理方式"),
                            QStringLiteral("状态"),
                            QStringLiteral("首行内容"),
                            QStringLiteral("新文件名"),
                            QStringLiteral("原路径"),
                            QStringLiteral("目标路径"),
                            QStringLiteral("原因"),
                            QStringLiteral("详情")});
    for (const TableRow& row : rows) {
        const RenameResult& record = row.record;
        // A document left as it was has no new name: its record's new_name is its old one.
        const QString new_name = record.success ? record.new_name : QString();
        csv += csv_line({QString::number(record.index),
                         record.original_name,
                         action_word(row.action),
                         status_word(record.status),
                         record.first_line,
                         new_name,
                         row.source,
                         row.target,
                         record.reason,
                         record.detail});
    }
    return csv;
}

QByteArray encode_table(const QString& csv)
{
    // Starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the encoding;
    // without it Chinese text may be read in the system's code page.
    return QByteArrayLiteral("\xEF\xBB\xBF") + csv.toUtf8();
}

std::optional<WriteError> write_table(const QString& path, const QString& csv)
{
    return write_file(path, encode_table(csv));
}

} // namespace report
