#include "worker/name_fitting.h"

#include "base/unicode_text.h"

#include <QFile>
#include <QTextBoundaryFinder>
#include <QVector>

#include <algorithm>
#include <climits>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace name_fitting {
namespace {

constexpr int DEFAULT_NAME_MAX = 255;

bool is_whitespace_control(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool is_other_control(char16_t c)
{
    return (c >= 0x01 && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
}

// Characters that reorder what follows them, so a name can show a false extension.
bool is_bidi_control(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString replace_controls(const QString& text)
{
    QString out = text;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        if (is_whitespace_control(c))
            ch = QLatin1Char(' ');
        else if (is_other_control(c) || is_bidi_control(c))
            ch = QLatin1Char('_');
    }
    return out;
}

bool is_device_digit(QChar c)
{
    // Windows also reserves COM and LPT with the superscript digits of Latin-1.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QChar(0x00B9) || c == QChar(0x00B2)
        || c == QChar(0x00B3);
}

bool starts_with_ascii_ignoring_case(const QString& text, const char* prefix)
{
    for (int i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || text.at(i).unicode() > 0x7F
            || QChar::toUpper(text.at(i).unicode()) != static_cast<char16_t>(prefix[i]))
            return false;
    }
    return true;
}

bool is_device_name(const QString& part)
{
    if (part.size() == 3) {
        for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
            if (starts_with_ascii_ignoring_case(part, device))
                return true;
        }
        return false;
    }
    if (part.size() == 4 && is_device_digit(part.at(3)))
        return starts_with_ascii_ignoring_case(part, "COM") || starts_with_ascii_ignoring_case(part, "LPT");
    return false;
}

// Windows opens a device for such a name whatever follows its first dot.
QString mark_device_name(QString name)
{
    int dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        dot = name.size();
    int end = dot;
    while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
        --end;
    if (is_device_name(name.left(end)))
        name.insert(dot, QLatin1Char('_'));
    return name;
}

QString strip_end(const QString& text)
{
    int end = text.size();
    while (end > 0 && unicode_text::is_whitespace(text.at(end - 1).unicode()))
        --end;
    return text.left(end);
}

// The length of each UTF-16 unit of `text` in the limit's unit; a surrogate pair weighs as
// much as its code point, a lone surrogate as the replacement character it is written as.
QVector<int> unit_weights(const QString& text, NameLimit::Unit unit)
{
    QVector<int> weights(text.size(), 1);
    if (unit == NameLimit::Unit::Utf16Units)
        return weights;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            weights[i] = 1;
        } else if (c < 0x800) {
            weights[i] = 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            weights[i] = 2;
            weights[++i] = 2;
        } else {
            weights[i] = 3;
        }
    }
    return weights;
}

// Positions where the text may be cut, largest first: after each character (grapheme cluster),
// or after each code point.
QVector<int> cut_positions(const QString& text, bool whole_characters)
{
    QVector<int> positions;
    if (whole_characters) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (int p = finder.toNextBoundary(); p > 0 && p < text.size(); p = finder.toNextBoundary())
            positions.append(p);
    } else {
        for (int i = 1; i < text.size(); ++i) {
            if (!(text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate()))
                positions.append(i);
        }
    }
    std::reverse(positions.begin(), positions.end());
    return positions;
}

} // namespace

NameLimit name_limit_for(const QString& directory)
{
#ifdef Q_OS_WIN
    Q_UNUSED(directory)
    return {NameLimit::Unit::Utf16Units, DEFAULT_NAME_MAX};
#else
    const long reported = ::pathconf(QFile::encodeName(directory).constData(), _PC_NAME_MAX);
    if (reported <= 0)
        return {NameLimit::Unit::Utf8Bytes, DEFAULT_NAME_MAX};
    return {NameLimit::Unit::Utf8Bytes, static_cast<int>(std::min<long>(reported, INT_MAX))};
#endif
}

int name_length(const QString& name, const NameLimit& limit)
{
    int length = 0;
    for (const int weight : unit_weights(name, limit.unit))
        length += weight;
    return length;
}

QString fit_file_name(const QString& base, const QString& suffix, const QString& extension, const NameLimit& limit)
{
    const QChar nul(u'\0');
    if (base.contains(nul) || suffix.contains(nul) || extension.contains(nul))
        return base + suffix + extension;

    const QString cleaned = replace_controls(base);
    const QString tail = replace_controls(suffix + extension);
    const QString whole = mark_device_name(cleaned + tail);
    if (name_length(whole, limit) <= limit.max_length)
        return whole;

    // Cut the base: prefix lengths make each try cheap, and the device mark or the whitespace
    // stripped at the cut can only be known by trying.
    const QVector<int> weights = unit_weights(cleaned, limit.unit);
    QVector<int> prefix(cleaned.size() + 1, 0);
    for (int i = 0; i < cleaned.size(); ++i)
        prefix[i + 1] = prefix[i] + weights.at(i);
    const int budget = limit.max_length - name_length(tail, limit);
    for (const bool whole_characters : {true, false}) {
        for (const int position : cut_positions(cleaned, whole_characters)) {
            if (prefix.at(position) > budget)
                continue;
            const QString cut = strip_end(cleaned.left(position));
            if (cut.isEmpty())
                continue;
            const QString name = mark_device_name(cut + tail);
            if (name_length(name, limit) <= limit.max_length)
                return name;
        }
    }
    // Not even one character fits: the file system refuses the name with its own message.
    return whole;
}

QString without_leading_dots(const QString& text)
{
    int begin = 0;
    while (begin < text.size()
           && (text.at(begin) == QLatin1Char('.') || unicode_text::is_whitespace(text.at(begin).unicode())))
        ++begin;
    return begin == 0 ? text : text.mid(begin);
}

} // namespace name_fitting
