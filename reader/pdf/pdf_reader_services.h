#pragma once

#include "reader/pdf/encoding_detector.h"
#include "reader/pdf/pdf_text_extractor.h"
#include "reader/title_candidates.h"

#include <QString>

#include <optional>

// The PDF reader with its components passed in. FileReader::_read_pdf_first_line and
// FileReader::_fix_pdf_encoding run these with default_services(); tests run them with scripted
// extractors and detectors.
namespace pdf {

struct PdfReaderServices
{
    PdfTextExtractor& primary; // Poppler: its lines are used as extracted
    PdfTextExtractor& fallback; // MuPDF: its page text goes through the encoding repair first
    EncodingDetector& detector; // ICU, for the last stage of the repair
};

// The Poppler and MuPDF modules, loaded by name when a file is opened, and ICU's detector.
PdfReaderServices default_services();

std::optional<QString> read_first_line(const QString& file_path, const PdfReaderServices& services);
// Page 1's non-empty valid lines in reading order (at most `max_lines`, each cut to `max_chars`
// UTF-16 units) with their font sizes, and the Info title; Poppler's lines as extracted, MuPDF's
// page text repaired first where Poppler gives no valid line. Says what read_first_line says.
TitleCandidates
read_title_candidates(const QString& file_path, const PdfReaderServices& services, int max_lines, int max_chars);
std::optional<QString> fix_encoding(const QString& text, EncodingDetector& detector);

} // namespace pdf
