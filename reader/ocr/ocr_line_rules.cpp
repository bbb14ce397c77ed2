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
            if (!between_cjk)
                out.append(U' ');
            i = end - 1;
            continue;
        }
        out.append(in.at(i));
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
