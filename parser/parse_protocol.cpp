/*
 * Turns requests, replies and command-line options into text and back, keeping no state between
 * calls. Each message is built as a JSON object and passes through json_line on its way out; each
 * incoming line goes through object_of, which yields nothing for anything but an object. The
 * reading functions check types before they use a value, so a malformed line ends as nullopt,
 * false or an Invalid reply. Writers and readers share the key constants, so both ends agree on
 * the spelling.
 */
#include "parser/parse_protocol.h"

#include "reader/file_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace parse_protocol {
namespace {

// Several keys serve more than one message: "title" marks a title request and also a candidate
// line's title style, and "ocr" is a wish in a request but a finding in a reply.
const QString PATH_KEY = QStringLiteral("path");
const QString DIAGNOSTIC_KEY = QStringLiteral("diagnostic");
const QString LINE_KEY = QStringLiteral("line");
const QString LIMIT_KEY = QStringLiteral("limit");
const QString OCR_KEY = QStringLiteral("ocr");
const QString TITLE_KEY = QStringLiteral("title");
const QString CANDIDATES_KEY = QStringLiteral("candidates");
const QString LINES_KEY = QStringLiteral("lines");
const QString TEXT_KEY = QStringLiteral("text");
const QString SIZE_KEY = QStringLiteral("size");
const QString PROPERTY_KEY = QStringLiteral("property");
const QString WHY_KEY = QStringLiteral("why");

QByteArray json_line(const QJsonObject& object)
{
    // Compact output escapes line breaks inside strings, so the newline added here is the only one
    // and can mark the end of the message.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> object_of(const QByteArray& line)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

QStringList arguments(const Options& options)
{
    // With default options this gives "--time-limit-ms", "20000" and no parent pid, which
    // options_of reads back as 0.
    QStringList list {QStringLiteral("--time-limit-ms"), QString::number(options.time_limit_ms)};
    if (options.parent_pid > 0)
        list << QStringLiteral("--parent-pid") << QString::number(options.parent_pid);
    return list;
}

std::optional<Options> options_of(const QStringList& arguments)
{
    Options options;
    // Arguments come in name and value pairs, so a name without a value fails. An empty list keeps
    // the defaults.
    for (int at = 0; at < arguments.size(); at += 2) {
        if (at + 1 >= arguments.size())
            return std::nullopt;
        bool number = false;
        const QString& name = arguments.at(at);
        if (name == QLatin1String("--time-limit-ms"))
            options.time_limit_ms = arguments.at(at + 1).toInt(&number);
        else if (name == QLatin1String("--parent-pid"))
            options.parent_pid = arguments.at(at + 1).toLongLong(&number);
        // An unknown name converts nothing, so `number` is still false and it is refused here
        // along with values that aren't numbers. A time limit of 0 fails, while a parent pid of 0
        // passes as not given.
        if (!number || options.time_limit_ms <= 0 || options.parent_pid < 0)
            return std::nullopt;
    }
    return options;
}

QByteArray request(const QString& path, bool ocr)
{
    QJsonObject object {{PATH_KEY, path}};
    if (ocr)
        object.insert(OCR_KEY, true);
    return json_line(object);
}

std::optional<QString> path_of_request(const QByteArray& line)
{
    const std::optional<QJsonObject> object = object_of(line);
    if (!object || !object->value(PATH_KEY).isString())
        return std::nullopt;
    return object->value(PATH_KEY).toString();
}

bool ocr_requested(const QByteArray& line)
{
    const std::optional<QJsonObject> object = object_of(line);
    // A missing key or a value that isn't a boolean reads as false, which is why request() can
    // leave the key out.
    return object && object->value(OCR_KEY).toBool();
}

QByteArray title_request(const QString& path, bool ocr)
{
    QJsonObject object {{PATH_KEY, path}, {TITLE_KEY, true}};
    if (ocr)
        object.insert(OCR_KEY, true);
    return json_line(object);
}

bool title_requested(const QByteArray& line)
{
    const std::optional<QJsonObject> object = object_of(line);
    return object && object->value(TITLE_KEY).toBool();
}

QByteArray candidates_reply(const TitleCandidates& candidates, const QString& why)
{
    QJsonArray lines;
    for (const TextLine& line : candidates.lines)
        lines.append(QJsonObject {{TEXT_KEY, line.text}, {SIZE_KEY, line.font_size}, {TITLE_KEY, line.title_style}});
    QJsonObject object {
        {LINES_KEY, lines}, {PROPERTY_KEY, candidates.property_title}, {OCR_KEY, candidates.recognised_by_ocr}};
    if (!why.isEmpty())
        object.insert(WHY_KEY, why);
    return json_line({{CANDIDATES_KEY, object}});
}

QByteArray diagnostic_reply(const QString& text)
{
    return json_line({{DIAGNOSTIC_KEY, text}});
}

QByteArray line_reply(const std::optional<QString>& line, bool recognised_by_ocr, const QString& why)
{
    // The key is written even without a line, as an explicit null, because parse_reply tells "no
    // line" from an unrelated message by the key's presence.
    QJsonObject object {{LINE_KEY, line ? QJsonValue(*line) : QJsonValue(QJsonValue::Null)}};
    if (line && recognised_by_ocr)
        object.insert(OCR_KEY, true);
    if (!line && !why.isEmpty())
        object.insert(WHY_KEY, why);
    return json_line(object);
}

QByteArray memory_limit_reply()
{
    return json_line({{LIMIT_KEY, QStringLiteral("memory")}});
}

namespace {

// The candidates of a reply, or nothing when it is not one the service writes.
std::optional<TitleCandidates> candidates_of(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue lines = object.value(LINES_KEY);
    const QJsonValue property = object.value(PROPERTY_KEY);
    // The line count is checked before any entry is converted. A missing property is accepted and
    // becomes an empty title; one of another type is refused.
    if (!lines.isArray() || lines.toArray().size() > FileReader::MAX_TITLE_LINES
        || !(property.isString() || property.isUndefined()))
        return std::nullopt;
    TitleCandidates candidates;
    candidates.property_title = property.toString();
    candidates.recognised_by_ocr = object.value(OCR_KEY).toBool();
    for (const QJsonValue& entry : lines.toArray()) {
        const QJsonObject line = entry.toObject();
        const QJsonValue text = line.value(TEXT_KEY);
        const double size = line.value(SIZE_KEY).toDouble();
        // One bad entry refuses the whole reply. An entry that isn't an object has no text and
        // fails here too; a missing size reads as 0 and passes, -1 does not.
        if (!text.isString() || !std::isfinite(size) || size < 0)
            return std::nullopt;
        candidates.lines.append(TextLine {text.toString(), size, line.value(TITLE_KEY).toBool()});
    }
    return candidates;
}

} // namespace

Reply parse_reply(const QByteArray& line)
{
    const std::optional<QJsonObject> object = object_of(line);
    if (!object)
        return {};
    if (object->value(DIAGNOSTIC_KEY).isString())
        return {Reply::Kind::Diagnostic, object->value(DIAGNOSTIC_KEY).toString()};
    if (object->contains(LINE_KEY)) {
        const QJsonValue value = object->value(LINE_KEY);
        if (value.isNull()) {
            Reply reply {Reply::Kind::NoLine, {}};
            reply.why = object->value(WHY_KEY).toString();
            return reply;
        }
        // An empty string is not taken as a line: it falls through to Invalid, since a document
        // without one is reported as null.
        if (value.isString() && !value.toString().isEmpty())
            return {Reply::Kind::Line, value.toString(), object->value(OCR_KEY).toBool()};
        return {};
    }
    if (object->contains(CANDIDATES_KEY)) {
        std::optional<TitleCandidates> candidates = candidates_of(object->value(CANDIDATES_KEY));
        if (!candidates)
            return {};
        Reply reply {Reply::Kind::Candidates, {}};
        reply.candidates = std::move(*candidates);
        // For candidates the reason sits inside the nested object, not at the top level as it does
        // beside a null line.
        reply.why = object->value(CANDIDATES_KEY).toObject().value(WHY_KEY).toString();
        return reply;
    }
    if (object->value(LIMIT_KEY).toString() == QLatin1String("memory"))
        return {Reply::Kind::MemoryLimit, {}};
    // A default Reply has the kind Invalid, so an object with none of the known keys ends there.
    return {};
}

} // namespace parse_protocol
