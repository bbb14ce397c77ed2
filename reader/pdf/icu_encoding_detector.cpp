/*
 * Asks ICU for its single best charset match and turns it into a guess; an ICU failure or no match
 * gives an empty guess with confidence 0.
 */
#include "reader/pdf/encoding_detector.h"

#include <unicode/ucsdet.h>

#include <memory>

namespace pdf {

EncodingGuess IcuEncodingDetector::detect(const QByteArray& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector*)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status))
        return {};
    // ICU keeps a pointer to the bytes; `bytes` outlives the detector.
    ucsdet_setText(detector.get(), bytes.constData(), bytes.size(), &status);
    // ICU calls return at once when status already holds a failure, so the check below also covers
    // ucsdet_setText.
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || match == nullptr)
        return {};
    EncodingGuess guess;
    const char* name = ucsdet_getName(match, &status);
    const int32_t confidence = ucsdet_getConfidence(match, &status);
    if (U_FAILURE(status))
        return {};
    // The name belongs to the detector, so it is copied before the detector closes.
    if (name != nullptr && *name != '\0')
        guess.name = QByteArray(name);
    // ICU scores from 0 to 100: 73 becomes 0.73.
    guess.confidence = confidence / 100.0;
    return guess;
}

} // namespace pdf
