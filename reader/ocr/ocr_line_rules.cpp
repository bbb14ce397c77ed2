#include "reader/ocr/ocr_line_rules.h"

#include <QVector>

namespace ocr {
namespace {

constexpr int MIN_LETTERS = 2;
constexpr int COLUMN_GAP_SPACES = 3;

// Ideographs, kana, hangul and the CJK and full-width punctuation set between them.
bool is_cjk(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Full-width forms of the ASCII punctuation that Chinese text writes full width.
char32_t full_width_punctuation(char32_t c)
{
    switch (c) {
    case U':':
        return 0xFF1A;
    case U',':
        return 0xFF0C;
    case U';':
        return 0xFF1B;
    case U'!':
        return 0xFF01;
    case U'?':
        return 0xFF1F;
    default:
        return 0;
    }
}

// Punctuation that carries its own spacing: a space after it is the recogniser's.
bool is_full_width_punctuation(char32_t c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20);
}

bool is_space(char32_t c)
{
    return c == U' ' || c == U'\t' || c == 0x3000 || c == 0xA0;
}

QString strip_spaces(const QVector<uint>& text, int begin, int end)
{
    while (begin < end && is_space(text.at(begin)))
        ++begin;
    while (end > begin && is_space(text.at(end - 1)))
        --end;
    return QString::fromUcs4(text.constData() + begin, end - begin);
}

} // namespace

QString tidy_line(const QString& recognised)
{
    QString flat = recognised;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QVector<uint> in = flat.toUcs4();
    QVector<uint> out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        if (is_space(in.at(i))) {
            int end = i;
            while (end < in.size() && is_space(in.at(end)))
                ++end;
            if (end - i >= COLUMN_GAP_SPACES && !out.isEmpty())
                break;
            const bool between_cjk = !out.isEmpty() && is_cjk(out.last()) && end < in.size() && is_cjk(in.at(end));
            const bool after_punctuation = !out.isEmpty() && is_full_width_punctuation(out.last());
            if (!between_cjk && !after_punctuation)
                out.append(U' ');
            i = end - 1;
            continue;
        }
        // The models read a full-width colon or comma as the ASCII one; after an ideograph it is full width.
        const char32_t wide = full_width_punctuation(in.at(i));
        out.append(wide != 0 && !out.isEmpty() && is_cjk(out.last()) ? wide : in.at(i));
    }
    return strip_spaces(out, 0, out.size());
}

bool is_acceptable_line(const QString& line, int confidence)
{
    if (confidence < MIN_LINE_CONFIDENCE)
        return false;
    int letters = 0;
    int others = 0;
    for (const uint c : line.toUcs4()) {
        if (is_space(c))
            continue;
        ++(QChar::isLetterOrNumber(c) ? letters : others);
    }
    return letters >= MIN_LETTERS && letters > others;
}

} // namespace ocr
