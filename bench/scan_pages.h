#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// Pages that look like an office scanner's: text drawn into a grey image, optionally degraded,
// then wrapped in a PDF that holds that image and no text. The truth of every line is known,
// which is what the OCR fixtures and the accuracy benchmark need. Needs a QGuiApplication.
namespace scan_pages {

struct Line
{
    QString text;
    int point_size = 12;
    bool bold = false;
    bool centred = false;
    int space_before_points = 6; // above this line, beyond the line height
    QString family = QStringLiteral("WenQuanYi Micro Hei");
};

struct Degradation
{
    double rotation_degrees = 0; // skew of the sheet on the glass
    int blur_radius = 0; // box blur in pixels: focus and toner spread
    int noise_percent = 0; // share of pixels disturbed by speckle
    int paper = 255; // grey of the background
    int ink = 0; // grey of the text
    quint32 seed = 1;
};

// An A4 page at `dpi` in 8-bit grey with the lines from the top margin down.
QImage render_page(const QList<Line>& lines, int dpi, const Degradation& degradation = {});
// A one-page PDF whose page is the image (8-bit grey, deflated at zlib's `compression` level),
// sized so it prints at `dpi`. Noisy pages deflate slowly at the highest level.
QByteArray image_only_pdf(const QImage& page, int dpi, int compression = 9);

} // namespace scan_pages
