/*
 * Simulates a scan in two steps that callers join: render_page draws text into a grey image and
 * wears it down, and image_only_pdf wraps such an image in a hand-built PDF. The wear comes in a
 * fixed order, rotation while drawing, then blur, then speckle, and both pixel passes change the
 * image in place. The same `dpi` should go to both functions, since it turns inches into pixels in
 * the first and pixels back into points in the second.
 */
#include "bench/scan_pages.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <vector>

namespace scan_pages {
namespace {

constexpr double A4_WIDTH_INCHES = 8.27;
constexpr double A4_HEIGHT_INCHES = 11.69;
constexpr double MARGIN_INCHES = 0.9;

// Blurs rows, then columns, which together equal a square box average at far less cost. Each pass
// keeps a running sum, so its time does not grow with the radius. The image must hold one byte per
// pixel.
void box_blur(QImage& image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    // Results wait here until a whole line is done, because the running sum still needs the old
    // pixels behind it. The longer side is enough for both passes.
    std::vector<int> row(static_cast<size_t>(std::max(w, h)));
    auto blur_line = [&](auto pixel, int length) {
        int sum = 0;
        // Positions off either end repeat the edge pixel. With radius 1 and pixels 30, 60, 90 the
        // first sum is 30 + 30 + 60 = 120, and the line becomes 40, 60, 80.
        for (int i = -radius; i <= radius; ++i)
            sum += pixel(std::clamp(i, 0, length - 1));
        for (int i = 0; i < length; ++i) {
            row[static_cast<size_t>(i)] = sum / (2 * radius + 1);
            sum += pixel(std::min(i + radius + 1, length - 1)) - pixel(std::max(i - radius, 0));
        }
    };
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        blur_line([&](int x) { return int(line[x]); }, w);
        for (int x = 0; x < w; ++x)
            line[x] = static_cast<uchar>(row[static_cast<size_t>(x)]);
    }
    for (int x = 0; x < w; ++x) {
        blur_line([&](int y) { return int(image.scanLine(y)[x]); }, h);
        for (int y = 0; y < h; ++y)
            image.scanLine(y)[x] = static_cast<uchar>(row[static_cast<size_t>(y)]);
    }
}

// Shifts about `percent` of the pixels by -80 to 80 grey levels, clamped to 0..255. The generator
// is seeded per call, so the same seed, size and percentage disturb the same pixels.
void add_speckle(QImage& image, int percent, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // Draws run from 0 to 999, so 3 percent lets 0 to 29 through. The shift is drawn only
            // for those pixels, which makes the order of draws part of what a seed reproduces.
            if (static_cast<int>(random.bounded(1000)) >= percent * 10)
                continue;
            const int shift = static_cast<int>(random.bounded(161)) - 80;
            line[x] = static_cast<uchar>(std::clamp(int(line[x]) + shift, 0, 255));
        }
    }
}

} // namespace

QImage render_page(const QList<Line>& lines, int dpi, const Degradation& degradation)
{
    // At 300 dpi this gives 2481 by 3507 pixels.
    const QSize size(qRound(A4_WIDTH_INCHES * dpi), qRound(A4_HEIGHT_INCHES * dpi));
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(QColor(degradation.paper, degradation.paper, degradation.paper));
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(QColor(degradation.ink, degradation.ink, degradation.ink));
        // Turns about the centre of the sheet: the last translate acts on a point first, moving
        // the centre to the origin, and the first one moves it back.
        if (degradation.rotation_degrees != 0) {
            painter.translate(size.width() / 2.0, size.height() / 2.0);
            painter.rotate(degradation.rotation_degrees);
            painter.translate(-size.width() / 2.0, -size.height() / 2.0);
        }
        const int margin = qRound(MARGIN_INCHES * dpi);
        double y = margin;
        for (const Line& line : lines) {
            QFont font(line.family);
            // Integer division rounds down: 12 points at 300 dpi are 50 pixels, 10 points at 100
            // dpi are 13. The max keeps tiny sizes at a valid pixel size.
            font.setPixelSize(std::max(1, line.point_size * dpi / 72));
            font.setBold(line.bold);
            painter.setFont(font);
            const QFontMetrics metrics(font);
            // drawText takes the baseline, so y moves down by the gap and the ascent before
            // drawing, and by the descent and leading after it.
            y += line.space_before_points * dpi / 72.0 + metrics.ascent();
            const int width = metrics.horizontalAdvance(line.text);
            const int x = line.centred ? (size.width() - width) / 2 : margin;
            painter.drawText(QPointF(x, y), line.text);
            y += metrics.descent() + metrics.leading();
        }
    }
    // The painter has ended with its scope, so the canvas is complete. Both passes below index one
    // byte per pixel and need this format.
    QImage page = canvas.convertToFormat(QImage::Format_Grayscale8);
    if (degradation.blur_radius > 0)
        box_blur(page, degradation.blur_radius);
    // Speckle follows the blur so that its dots stay sharp.
    if (degradation.noise_percent > 0)
        add_speckle(page, degradation.noise_percent, degradation.seed);
    return page;
}

QByteArray image_only_pdf(const QImage& page, int dpi, int compression)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    // Rows are copied one by one because QImage pads scan lines to four bytes, while the PDF image
    // wants exactly width times height bytes.
    QByteArray pixels;
    pixels.reserve(grey.width() * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    // qCompress puts the length in four bytes before a zlib stream, which is what FlateDecode reads.
    const QByteArray deflated = qCompress(pixels, compression).mid(4);
    // 2481 pixels at 300 dpi make 595.44 points. The matrix in the contents stretches the unit
    // square, which is where PDF draws an image, to this size.
    const double width_points = grey.width() * 72.0 / dpi;
    const double height_points = grey.height() * 72.0 / dpi;
    const QByteArray contents = QByteArray("q ") + QByteArray::number(width_points, 'f', 2) + " 0 0 "
        + QByteArray::number(height_points, 'f', 2) + " 0 0 cm /Im0 Do Q";

    // An object's number is its position here plus one, and references such as `5 0 R` rely on it,
    // so reordering the list means renumbering them.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width_points, 'f', 2) + ' '
            + QByteArray::number(height_points, 'f', 2)
            + "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" + contents + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(grey.width()) + " /Height "
            + QByteArray::number(grey.height())
            + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length "
            + QByteArray::number(deflated.size()) + " >>\nstream\n" + deflated + "\nendstream",
    };
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position of its "N 0 obj" line,
        // which the cross-reference table must give exactly.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = out.size();
    // One entry more than the objects, for the free entry 0. Each entry must be exactly 20 bytes,
    // hence the ten-digit padding and the space before the newline.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace scan_pages
