/*
 * Classifies and trims Unicode text held as UTF-16 in a QString. The whitespace test underlies
 * both the trimming and the visibility check, while counting and cutting share one rule: a high
 * surrogate directly followed by a low one is one code point, and a lone surrogate also counts as
 * one.
 */
#include "base/unicode_text.h"

#include <QVector>

namespace unicode_text {

bool is_whitespace(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20))
        return true;
    // Lets the remaining ASCII characters leave after two tests, before the rarer ranges are
    // tried.
    if (c < 0x85)
        return false;
    if (c >= 0x2000 && c <= 0x200A)
        return true;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return false;
    }
}

QString strip(const QString& text)
{
    // Every whitespace character lies in the BMP, so checking single UTF-16 units is exact.
    int begin = 0;
    int end = text.size();
    while (begin < end && is_whitespace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && is_whitespace(text.at(end - 1).unicode()))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    // Text that is all whitespace leaves begin equal to end, so this yields an empty string.
    return text.mid(begin, end - begin);
}

int code_point_count(const QString& text)
{
    int count = 0;
    // "a" followed by U+1F600 is three units but counts 2, since the low surrogate is skipped.
    for (int i = 0; i < text.size(); ++i, ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return count;
}

QString left_code_points(const QString& text, int max_code_points)
{
    int units = 0;
    // A limit of zero or less takes nothing, and a limit beyond the end returns the whole text.
    for (int taken = 0; units < text.size() && taken < max_code_points; ++taken) {
        if (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate())
            units += 2;
        else
            units += 1;
    }
    return units == text.size() ? text : text.left(units);
}

bool has_visible_character(const QString& text)
{
    for (const uint c : text.toUcs4()) {
        if (is_whitespace(c))
            continue;
        // Their categories are letter or symbol, so the category test below would count them as
        // visible.
        switch (c) {
        case 0x115F: // Hangul fillers
        case 0x1160:
        case 0x3164:
        case 0xFFA0:
        case 0x2800: // blank Braille pattern
            continue;
        default:
            break;
        }
        // Private-use characters and spacing marks are not listed, so they count as visible.
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            continue;
        default:
            return true;
        }
    }
    return false;
}

} // namespace unicode_text
