/*
 * Builds the report text from the run's records and writes it out as bytes. Each record is filled
 * into the item template, the joined items become one value of the report template, and the result
 * keeps bare "\n" until encode_report prepares it for the platform. Writing through a path opens
 * the file and hands it to the device overload, so both share one check for incomplete writes. An
 * empty optional means success.
 */
#include "app/report_builder.h"

#include "app/config.h"

#include <QFile>
#include <QLocale>

namespace report {

namespace {

// Limited to ASCII on purpose: QChar::isLetterOrNumber would also accept Chinese characters, and
// braces around ordinary text would then be looked up as placeholders.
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

// With a = "{b}", the text "{a}{b" becomes "{b}{b": the value is copied and scanning goes on after
// its placeholder, then the unclosed brace is kept and the rest follows as it stands.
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
        // The range test comes first because the name may run to the end of the text. The last
        // test rejects "{}", which has no name to look up.
        if (end < text.size() && text.at(end) == QLatin1Char('}') && end > open + 1) {
            const auto found = values.constFind(text.mid(open + 1, end - open - 1));
            if (found != values.constEnd()) {
                out += found.value();
                pos = end + 1;
                continue;
            }
        }
        // Not a known placeholder: keep the brace and go on scanning right after it.
        out += QLatin1Char('{');
        // Advancing by one brace rather than past the name lets "{{index}" keep its first brace
        // and still fill in the second.
        pos = open + 1;
    }
    return out;
}

// The time is written without colons because Windows does not allow them in file names.
QString default_file_name(const QDateTime& now)
{
    return fill_template(Config::REPORT_FILE_NAME,
                         {{QStringLiteral("timestamp"), format_time(now, QStringLiteral("yyyyMMdd_HHmmss"))}});
}

QString build_report(const QList<RenameResult>& records, const QString& output_dir, const QDateTime& now)
{
    QString details;
    for (const RenameResult& record : records) {
        // A file name or first line may itself contain "{details}" or "{timestamp}". It stays as
        // written, because the finished items go into the report template as a value, which is not
        // scanned again. No records give empty details.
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

// The text must come in with bare "\n": on Windows an existing "\r\n" would turn into "\r\r\n".
// For the same reason the file is opened without QIODevice::Text, which would convert the line
// ends a second time.
QByteArray encode_report(const QString& text)
{
#ifdef Q_OS_WIN
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return lines.toUtf8();
#else
    return text.toUtf8();
#endif
}

// The path serves just for the message; the device has to be open for writing already. Success is
// measured against the encoded bytes, not the characters, as a Chinese character takes several
// bytes in UTF-8.
std::optional<WriteError> write_report(QIODevice& device, const QString& text, const QString& path)
{
    const QByteArray bytes = encode_report(text);
    const qint64 written = device.write(bytes);
    if (written == bytes.size())
        return std::nullopt;
    // A short write sets no error of its own, so it gets a message here.
    const QString reason
        = written < 0 ? device.errorString() : QStringLiteral("只写入了 %1 / %2 字节").arg(written).arg(bytes.size());
    return WriteError {WriteError::Code::WriteFailed, QStringLiteral("%1: %2").arg(path, reason)};
}

std::optional<WriteError> write_report(const QString& path, const QString& text)
{
    QFile file(path);
    // Unbuffered, so a full disk shows up in this write and not later in close().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return WriteError {WriteError::Code::OpenFailed, QStringLiteral("%1: %2").arg(path, file.errorString())};
    // The message is composed before close(), which can reset the error text of the device.
    auto error = write_report(file, text, path);
    file.close();
    return error;
}

} // namespace report
