/*
 * Converts bytes to UTF-16 text and back, in strict forms that answer nullopt for input they
 * cannot convert and lenient forms that drop it. The public functions switch on the codec: UTF-8
 * goes through a hand-written decoder, GBK and GB 2312 through lookup tables, GB 18030 and Big5
 * through a fresh ICU converter for each call. The two tables are built from ICU on first use and
 * then only read; they are the only state kept between calls. Strict decoding can also accept
 * input cut off in the middle of a character, in which case the incomplete end is left out of the
 * result.
 */
#include "base/text_codecs.h"

#include <QHash>
#include <QVector>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/utf16.h>

#include <memory>

namespace text_codecs {
namespace {

// ---------------------------------------------------------------- UTF-8

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 with `maximal` set to the length of
// the maximal ill-formed subsequence there (at least 1), as the Unicode Standard defines it.
int utf8_sequence(const unsigned char* s, int n, int i, char32_t& cp, int& maximal)
{
    // The caller must ensure i < n, since this byte is read unchecked. `cp` means something only
    // when the result is above 0: a sequence that fails halfway leaves partial bits in it.
    const unsigned char b0 = s[i];
    maximal = 1;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int length = 0;
    // Bounds for the second byte only, narrowed below for the leads E0, ED, F0 and F4; later bytes
    // always use 80..BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // no overlongs
        else if (b0 == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        // A stray continuation byte, the overlong leads C0 and C1, and F5..FF: none can start a
        // sequence, so `maximal` stays 1.
        return 0;
    }
    // E4 B8 AD passes twice and gives U+4E2D. With E4 B8 41 the second pass fails after `maximal`
    // has become 2, so a caller that skips `maximal` bytes resumes at 41 and keeps the "A". If the
    // input ends after E4 B8, the result is also 0 with `maximal` 2, and i + maximal equals n.
    for (int k = 1; k < length; ++k) {
        if (i + k >= n)
            return 0;
        const unsigned char b = s[i + k];
        const unsigned char low = k == 1 ? lo : 0x80;
        const unsigned char high = k == 1 ? hi : 0xBF;
        if (b < low || b > high)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
        // Raised only once the byte is accepted, so a failure at byte k leaves exactly the k good
        // bytes counted.
        maximal = k + 1;
    }
    return length;
}

// Code points from U+10000 up need two UTF-16 units: U+1F600 becomes D83D DE00.
void append_code_point(QString& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.append(QChar(static_cast<char16_t>(cp)));
    } else {
        out.append(QChar(static_cast<char16_t>(U16_LEAD(cp))));
        out.append(QChar(static_cast<char16_t>(U16_TRAIL(cp))));
    }
}

// A decoded line is often kept for the whole batch: room reserved for one character a byte holds
// three times what Chinese text needs.
QString fitted(QString text)
{
    // Reallocates only when the slack is more than a quarter plus 8. 300 bytes of three-byte
    // characters give 100 units in room for 300, above 133, so they are squeezed; 300 ASCII bytes
    // fill their room and are left alone.
    if (text.capacity() > text.size() + text.size() / 4 + 8)
        text.squeeze();
    return text;
}

// With `strict` false there is no path to nullopt, and decode_lenient relies on that when it
// dereferences the result.
std::optional<QString> decode_utf8(const QByteArray& bytes, bool strict, bool allow_truncated_tail)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    QString out;
    // One unit a byte is the upper bound: even a four-byte sequence yields only two units.
    out.reserve(n);
    for (int i = 0; i < n;) {
        char32_t cp = 0;
        int maximal = 1;
        const int length = utf8_sequence(s, n, i, cp, maximal);
        if (length > 0) {
            append_code_point(out, cp);
            i += length;
            continue;
        }
        if (strict) {
            // A sequence that is only incomplete because the input ends here.
            if (allow_truncated_tail && i + maximal == n && s[i] >= 0xC2 && s[i] <= 0xF4)
                break;
            // i + maximal reaches n only when the sequence ran out of bytes, because a bad
            // continuation byte would itself lie before n. The lead test above is still needed: a
            // final FF also has `maximal` 1 but could never have been completed.
            return std::nullopt;
        }
        // The ill-formed bytes vanish without a U+FFFD in their place.
        i += maximal;
    }
    return fitted(std::move(out));
}

// ---------------------------------------------------------------- GBK and GB 2312

// A double-byte table indexed by (lead - 0x81) * 192 + (trail - 0x40); 0 marks no character.
struct DoubleByteTable
{
    // 126 leads (81..FE) by 192 trail slots (40..FF). A3 A7 is at 34 * 192 + 103 = 6631. The last
    // slot of each row stays 0, as trail FF is refused by lookup().
    QVector<char16_t> to_unicode = QVector<char16_t>(126 * 192, 0);
    // The reverse direction; the value is lead << 8 | trail, so U+FF07 is held as A3A7 in the GB
    // 2312 table.
    QHash<char16_t, quint16> from_unicode;

    // The range check must come before the index: a trail below 40 would otherwise land in the
    // previous row, or before the start of the table.
    char16_t lookup(unsigned char lead, unsigned char trail) const
    {
        if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE)
            return 0;
        return to_unicode.at((lead - 0x81) * 192 + (trail - 0x40));
    }
};

// The private-use area of the basic plane only, which is enough for single UTF-16 units.
bool is_private_use(char16_t c)
{
    return c >= 0xE000 && c <= 0xF8FF;
}

// Builds the table from ICU's converter, keeping only pairs in the given ranges that map to one
// assigned, non-private-use character: ICU fills user-defined areas with private-use characters.
DoubleByteTable build_table(const char* converter_name,
                            unsigned char lead_lo,
                            unsigned char lead_hi,
                            unsigned char trail_lo,
                            unsigned char trail_hi)
{
    // If ICU cannot open the converter, this goes back with no characters in it. Decoding then
    // knows only ASCII, and encoding drops everything else.
    DoubleByteTable table;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(converter_name, &status), ucnv_close);
    if (U_FAILURE(status))
        return table;
    // With the stop callback, an unmapped pair ends in a failure status instead of a substitute
    // character that might pass for a real mapping.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int lead = lead_lo; lead <= lead_hi; ++lead) {
        for (int trail = trail_lo; trail <= trail_hi; ++trail) {
            // 7F is not a trail byte in GBK; its slot stays 0.
            if (trail == 0x7F)
                continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            UChar out[4];
            // ICU calls do nothing once the status holds a failure, so without this reset the
            // first unmapped pair would end the filling of the table.
            status = U_ZERO_ERROR;
            ucnv_resetToUnicode(converter.get());
            const int32_t length = ucnv_toUChars(converter.get(), out, 4, pair, 2, &status);
            // Exactly one unit is required: a pair read as two separate characters has length 2
            // and is no double-byte code. U+FFFD and U+001A are substitutes, and one char16_t slot
            // cannot hold a surrogate pair.
            if (U_FAILURE(status) || length != 1 || out[0] == 0xFFFD || out[0] == 0x1A || is_private_use(out[0])
                || U16_IS_SURROGATE(out[0]))
                continue;
            const auto c = static_cast<char16_t>(out[0]);
            table.to_unicode[(lead - 0x81) * 192 + (trail - 0x40)] = c;
            // insert() replaces an earlier entry, so where two pairs decode to the same character,
            // encoding uses the higher pair.
            table.from_unicode.insert(c, static_cast<quint16>((lead << 8) | trail));
        }
    }
    return table;
}

// Built once, on the first call; C++ guarantees that concurrent first calls wait for the one that
// builds it.
const DoubleByteTable& gbk_table()
{
    static const DoubleByteTable table = build_table("GBK", 0x81, 0xFE, 0x40, 0xFE);
    return table;
}

const DoubleByteTable& gb2312_table()
{
    // EUC-CN: both bytes in A1..FE, rows up to F7. ICU's table maps A3A7 to U+00B4; the
    // standard mapping of that code is the full-width apostrophe.
    static const DoubleByteTable table = [] {
        DoubleByteTable built = build_table("GB2312", 0xA1, 0xF7, 0xA1, 0xFE);
        const int slot = (0xA3 - 0x81) * 192 + (0xA7 - 0x40);
        if (built.to_unicode.at(slot) == 0x00B4) {
            // Both directions change together. If U+00B4 stayed in the hash, it would encode to
            // A3A7 and come back as U+FF07.
            built.from_unicode.remove(0x00B4);
            built.to_unicode[slot] = 0xFF07;
            built.from_unicode.insert(0xFF07, 0xA3A7);
        }
        return built;
    }();
    return table;
}

// Every codec other than Gbk gets the GB 2312 table, so call it only for these two.
const DoubleByteTable& table_for(Codec codec)
{
    return codec == Codec::Gbk ? gbk_table() : gb2312_table();
}

// As in decode_utf8, nullopt comes only from strict mode, which decode_lenient depends on.
std::optional<QString>
decode_double_byte(const DoubleByteTable& table, const QByteArray& bytes, bool strict, bool allow_truncated_tail)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    QString out;
    out.reserve(n);
    for (int i = 0; i < n;) {
        if (s[i] < 0x80) {
            out.append(QLatin1Char(static_cast<char>(s[i])));
            ++i;
            continue;
        }
        if (i + 1 < n) {
            if (const char16_t c = table.lookup(s[i], s[i + 1]); c != 0) {
                out.append(QChar(c));
                i += 2;
                continue;
            }
        } else if (strict && allow_truncated_tail && s[i] >= 0x81 && s[i] <= 0xFE) {
            break; // a lead byte cut off from its trail byte by the size limit
        }
        if (strict)
            return std::nullopt;
        // The second byte is then looked at afresh: for 81 20, the 81 is dropped and the space
        // survives. Skipping both would swallow good ASCII after a stray lead byte.
        ++i; // an invalid pair loses only its first byte
    }
    return fitted(std::move(out));
}

// Characters without a table entry are left out. That includes both halves of a surrogate pair,
// since build_table admits no surrogates.
QByteArray encode_double_byte(const DoubleByteTable& table, const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            out.append(static_cast<char>(c));
        } else if (const auto it = table.from_unicode.constFind(c); it != table.from_unicode.constEnd()) {
            out.append(static_cast<char>(it.value() >> 8));
            out.append(static_cast<char>(it.value() & 0xFF));
        }
    }
    return out;
}

// ---------------------------------------------------------------- GB 18030 and Big5, by ICU

const char* icu_name(Codec codec)
{
    // Anything but Gb18030 is taken for Big5; callers pass only these two.
    return codec == Codec::Gb18030 ? "gb18030" : "Big5";
}

// Nullopt also when ICU cannot open the converter, so even the lenient mode can fail here;
// decode_lenient turns that into an empty string.
std::optional<QString> decode_icu(Codec codec, const QByteArray& bytes, bool strict, bool allow_truncated_tail)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(icu_name(codec), &status), ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    // Stop makes the first bad sequence an error status, which becomes nullopt below; skip drops
    // the sequence and carries on.
    ucnv_setToUCallBack(converter.get(),
                        strict ? UCNV_TO_U_CALLBACK_STOP : UCNV_TO_U_CALLBACK_SKIP,
                        nullptr,
                        nullptr,
                        nullptr,
                        &status);
    QString out(bytes.size() + 16, Qt::Uninitialized);
    auto* target = reinterpret_cast<UChar*>(out.data());
    UChar* const target_start = target;
    const char* source = bytes.constData();
    // Unflushed, a sequence the size limit cut short stays in the converter instead of failing.
    ucnv_toUnicode(converter.get(),
                   &target,
                   target_start + out.size(),
                   &source,
                   bytes.constData() + bytes.size(),
                   nullptr,
                   /*flush=*/!allow_truncated_tail,
                   &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Must precede the scan below: what lies past the written units is uninitialized.
    out.truncate(int(target - target_start));
    if (strict) {
        // A conversion without error is not enough in strict mode: private-use and substitute
        // characters also count as a failed decoding, in line with what build_table leaves out.
        for (const QChar ch : out) {
            if (is_private_use(ch.unicode()) || ch.unicode() == 0xFFFD || ch.unicode() == 0x1A)
                return std::nullopt;
        }
    }
    return out;
}

// ICU's confidence in `name` (an ICU detector name) for the bytes, 0 when it does not consider it.
int detector_confidence(const QByteArray& bytes, const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector*)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status))
        return 0;
    // ICU keeps a pointer to the bytes rather than a copy, so they must outlive the detector; here
    // both last until the return.
    ucsdet_setText(detector.get(), bytes.constData(), bytes.size(), &status);
    int32_t count = 0;
    // The array and its matches belong to the detector and are not freed here.
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode match_status = U_ZERO_ERROR;
        const char* match_name = ucsdet_getName(matches[i], &match_status);
        if (U_SUCCESS(match_status) && match_name && qstricmp(match_name, name) == 0)
            return ucsdet_getConfidence(matches[i], &match_status);
    }
    return 0;
}

} // namespace

// Many byte strings are valid in both encodings, so strict decoding alone cannot always choose.
// The detector is asked only when both succeed, and Big5 must score strictly higher: a tie, such
// as 0 against 0, goes to GB 18030.
std::optional<QString> decode_gb18030_or_big5(const QByteArray& bytes, bool allow_truncated_tail)
{
    std::optional<QString> gb = decode_strict(Codec::Gb18030, bytes, allow_truncated_tail);
    std::optional<QString> big5 = decode_strict(Codec::Big5, bytes, allow_truncated_tail);
    // When both failed, this returns the empty `big5`, that is nullopt.
    if (!gb || !big5)
        return gb ? gb : big5;
    if (detector_confidence(bytes, "Big5") > detector_confidence(bytes, "GB18030"))
        return big5;
    return gb;
}

// Latin-1 gives each byte a character, so that case cannot fail and has no use for
// `allow_truncated_tail`.
std::optional<QString> decode_strict(Codec codec, const QByteArray& bytes, bool allow_truncated_tail)
{
    switch (codec) {
    case Codec::Utf8:
        return decode_utf8(bytes, true, allow_truncated_tail);
    case Codec::Gbk:
    case Codec::Gb2312:
        return decode_double_byte(table_for(codec), bytes, true, allow_truncated_tail);
    case Codec::Latin1:
        // With the QByteArray overload, Qt 5 stops at the first NUL byte.
        return QString::fromLatin1(bytes.constData(), bytes.size());
    case Codec::Gb18030:
    case Codec::Big5:
        return decode_icu(codec, bytes, true, allow_truncated_tail);
    }
    return std::nullopt;
}

// A byte order mark is not removed: it comes out as U+FEFF at the start of the text.
std::optional<QString> decode_utf16_strict(const QByteArray& bytes, bool big_endian, bool allow_truncated_tail)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    int n = bytes.size();
    if (n % 2 != 0) {
        if (!allow_truncated_tail)
            return std::nullopt;
        // The odd byte goes first, then the surrogate check sees the whole units. Big-endian D8 3D
        // DE loses DE here, and the high surrogate D83D left at the end is chopped below, so a
        // pair cut at any byte is handled.
        --n;
    }
    QString out(n / 2, Qt::Uninitialized);
    for (int i = 0; i < n / 2; ++i) {
        const unsigned char first = s[2 * i];
        const unsigned char second = s[2 * i + 1];
        // The bytes 4E 2D are U+4E2D in big-endian order and U+2D4E in little-endian order.
        out[i] = QChar(static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first));
    }
    for (int i = 0; i < out.size(); ++i) {
        if (out.at(i).isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            // Steps over the low half, which would otherwise be taken for a lone surrogate on the
            // next pass.
            ++i;
        } else if (out.at(i).isSurrogate()) {
            if (allow_truncated_tail && out.at(i).isHighSurrogate() && i + 1 == out.size()) {
                out.chop(1);
                break;
            }
            // A low surrogate without its high half fails even with a truncated tail allowed: a
            // cut at the end cannot produce one.
            return std::nullopt;
        }
    }
    return out;
}

// Bytes that do not decode are dropped, so an empty result can come from input that was not empty.
QString decode_lenient(Codec codec, const QByteArray& bytes)
{
    switch (codec) {
    case Codec::Utf8:
        // Dereferenced unchecked because decode_utf8 gives nullopt only in strict mode; the
        // double-byte case below rests on the same rule.
        return *decode_utf8(bytes, false, false);
    case Codec::Gbk:
    case Codec::Gb2312:
        return *decode_double_byte(table_for(codec), bytes, false, false);
    case Codec::Latin1:
        return QString::fromLatin1(bytes.constData(), bytes.size());
    case Codec::Gb18030:
    case Codec::Big5:
        return decode_icu(codec, bytes, false, false).value_or(QString());
    }
    return {};
}

// Characters the codec cannot hold are left out without a sign to the caller; for Latin-1,
// encode_latin1_strict is the form that reports them.
QByteArray encode_lenient(Codec codec, const QString& text)
{
    switch (codec) {
    case Codec::Utf8: {
        // Only a lone surrogate cannot be represented.
        QByteArray out;
        // Three bytes a unit is the most that can occur: a surrogate pair takes four bytes but is
        // two units.
        out.reserve(text.size() * 3);
        for (int i = 0; i < text.size(); ++i) {
            char32_t cp = text.at(i).unicode();
            // Pairs are joined before encoding, as UTF-8 has one four-byte form for them: D83D
            // DE00 becomes U+1F600 and then F0 9F 98 80.
            if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            } else if (QChar::isSurrogate(cp)) {
                continue;
            }
            if (cp < 0x80) {
                out.append(static_cast<char>(cp));
            } else if (cp < 0x800) {
                out.append(static_cast<char>(0xC0 | (cp >> 6)));
                out.append(static_cast<char>(0x80 | (cp & 0x3F)));
            } else if (cp < 0x10000) {
                // U+4E2D splits into 4, 38 and 2D (hex), giving E4 B8 AD.
                out.append(static_cast<char>(0xE0 | (cp >> 12)));
                out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                out.append(static_cast<char>(0x80 | (cp & 0x3F)));
            } else {
                out.append(static_cast<char>(0xF0 | (cp >> 18)));
                out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
                out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                out.append(static_cast<char>(0x80 | (cp & 0x3F)));
            }
        }
        return out;
    }
    case Codec::Gbk:
    case Codec::Gb2312:
        return encode_double_byte(table_for(codec), text);
    case Codec::Latin1: {
        QByteArray out;
        out.reserve(text.size());
        for (const QChar ch : text) {
            if (ch.unicode() <= 0xFF)
                out.append(static_cast<char>(ch.unicode()));
        }
        return out;
    }
    case Codec::Gb18030:
    case Codec::Big5: {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(icu_name(codec), &status), ucnv_close);
        if (U_FAILURE(status))
            return {};
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
        // GB 18030 needs up to four bytes for one UTF-16 unit, hence the factor.
        QByteArray out(text.size() * 4 + 16, Qt::Uninitialized);
        const int32_t length = ucnv_fromUChars(converter.get(),
                                               out.data(),
                                               out.size(),
                                               reinterpret_cast<const UChar*>(text.utf16()),
                                               text.size(),
                                               &status);
        if (U_FAILURE(status))
            return {};
        out.truncate(length);
        return out;
    }
    }
    return {};
}

// One character above U+00FF fails the whole text; no partial result is returned.
std::optional<QByteArray> encode_latin1_strict(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() > 0xFF)
            return std::nullopt;
        out.append(static_cast<char>(ch.unicode()));
    }
    return out;
}

// For encodings named at run time, outside the Codec values. ICU resolves the name, aliases
// included; an empty or unknown name gives nullopt, while undecodable bytes are merely skipped.
std::optional<QString> decode_by_name_lenient(const QByteArray& encoding_name, const QByteArray& bytes)
{
    if (encoding_name.isEmpty())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(encoding_name.constData(), &status),
                                                                 ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Room for two units a byte, plus 16. Output that did not fit would set
    // U_BUFFER_OVERFLOW_ERROR, which counts as a failure and gives nullopt rather than cut text.
    QString out(bytes.size() * 2 + 16, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(
        converter.get(), reinterpret_cast<UChar*>(out.data()), out.size(), bytes.constData(), bytes.size(), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.truncate(length);
    return out;
}

} // namespace text_codecs
