#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The byte encodings the readers need, each with two behaviours:
//  - strict decoding fails on the first byte sequence that is not a character of the encoding;
//  - lenient decoding drops what is invalid and goes on, lenient encoding drops what the
//    encoding cannot represent.
// GBK and GB 2312 (EUC-CN) follow their tables exactly: the single byte 0x80 is no character
// in either, and user-defined or unassigned pairs are invalid.
namespace text_codecs {

// GB 18030 and Big5 are decoded by ICU ("gb18030", "Big5"); a code ICU maps into the private-use
// area counts as invalid in both, as for GBK.
enum class Codec { Utf8, Gbk, Gb2312, Latin1, Gb18030, Big5 };

// When allow_truncated_tail is set, an incomplete multi-byte sequence at the very end is dropped
// instead of failing: for input that was cut at a size limit.
std::optional<QString> decode_strict(Codec codec, const QByteArray& bytes, bool allow_truncated_tail = false);

// UTF-16 in the given byte order, without a byte-order mark: fails on an odd byte count or an
// unpaired surrogate, except that with allow_truncated_tail a last odd byte or a last high
// surrogate is dropped.
std::optional<QString> decode_utf16_strict(const QByteArray& bytes, bool big_endian, bool allow_truncated_tail = false);

// UTF-8 drops each maximal ill-formed subsequence; GBK and GB 2312 drop only the first byte of an
// invalid pair and a high byte that stands last; ISO 8859-1 never drops anything.
QString decode_lenient(Codec codec, const QByteArray& bytes);
QByteArray encode_lenient(Codec codec, const QString& text);

// Text that is neither UTF-8 nor GBK nor GB 2312: GB 18030 (its four-byte characters lie outside
// GBK) or Big5. Both decode much of what the other encodes, so where both decode the bytes
// strictly ICU's charset detector decides, GB 18030 when it prefers neither. Nothing when neither
// decodes them.
std::optional<QString> decode_gb18030_or_big5(const QByteArray& bytes, bool allow_truncated_tail = false);

// ISO 8859-1, one byte per character; fails on a character above U+00FF.
std::optional<QByteArray> encode_latin1_strict(const QString& text);

// Decodes by an encoding name such as a charset detector returns (ICU converter names and
// aliases), dropping invalid sequences. Fails on an unknown name.
std::optional<QString> decode_by_name_lenient(const QByteArray& encoding_name, const QByteArray& bytes);

} // namespace text_codecs
