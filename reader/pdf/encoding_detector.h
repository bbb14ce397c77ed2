#pragma once

#include <QByteArray>

#include <optional>

// Guesses the encoding of a byte string.
namespace pdf {

struct EncodingGuess
{
    std::optional<QByteArray> name; // absent when the detector has no candidate
    double confidence = 0.0; // 0 to 1
};

class EncodingDetector
{
public:
    virtual ~EncodingDetector() = default;
    virtual EncodingGuess detect(const QByteArray& bytes) = 0;
};

// ICU's charset detection. Its names are ICU converter names (it says GB18030, never GBK).
class IcuEncodingDetector : public EncodingDetector
{
public:
    EncodingGuess detect(const QByteArray& bytes) override;
};

} // namespace pdf
