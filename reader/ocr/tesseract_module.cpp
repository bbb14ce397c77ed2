// Text recognition of a scanned first page: Poppler renders the page, Tesseract reads it. Built
// as a module of its own and loaded at run time, so the program runs where either is missing.

#include "reader/ocr/ocr_engine.h"
#include "reader/ocr/ocr_line_rules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QVector>

#include <allheaders.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Measured on scan-like pages: 150 dpi reads as well as 300 and renders three times faster.
constexpr double RENDER_DPI = 150;
// A page larger than A0 at that resolution is rendered coarser rather than filling memory.
constexpr double MAX_RENDER_PIXELS = 36e6;
// Titles stand in the top of the page; the whole page is read only when that band gives nothing.
constexpr double TOP_BAND_SHARE = 0.30;
constexpr int LINES_TRIED = 5;
// A title may stand below a letterhead, a document number and a date: for the lines a title is
// chosen from, the top half of the page and more of its lines.
constexpr double TITLE_BAND_SHARE = 0.50;
constexpr int TITLE_LINES_TRIED = 14;
constexpr int MIN_LINE_HEIGHT = 8; // smaller boxes are specks
constexpr int MAX_BLANK_ROWS_IN_LINE = 2; // e.g. between the dots and the body of 关
// A region with fewer ink pixels than this share holds no text.
constexpr double MIN_INK_SHARE = 0.0002;
constexpr int MIN_INK_CONTRAST = 60; // grey levels below the paper
// Above this share of lone dark specks a page is cleaned with a 3x3 median first; below it the
// median is left out, as it thins strokes of one pixel.
constexpr double MAX_SPECK_SHARE = 0.005;
// Lines taller than this are scaled down: the line model reads large titles best at about the
// height of body text (measured: 40 to 32 pixels reads more titles exactly than 72 to 48).
constexpr int MAX_LINE_HEIGHT = 40;
constexpr int SCALED_LINE_HEIGHT = 32;
constexpr int LINE_MARGIN = 3; // around a line's box, so no stroke is cut
constexpr int LINE_BORDER = 12; // white added around the crop
const char* const LANGUAGES = "chi_sim+eng"; // this order: Chinese first, English does not suffer
const char* const MODEL_FILES[] = {"chi_sim.traineddata", "eng.traineddata"};

#ifdef Q_OS_WIN
const char* const NULL_DEVICE = "NUL";
#else
const char* const NULL_DEVICE = "/dev/null";
#endif

struct PixDeleter
{
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct BoxDeleter
{
    void operator()(Box* box) const { boxDestroy(&box); }
};

struct LineBox
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int height() const { return bottom - top; }
};

// Layout analysis cuts a line of large CJK characters into an upper and a lower half, or into
// pieces side by side; pieces that share rows are one line.
void add_line(QVector<LineBox>& lines, const LineBox& box)
{
    if (!lines.isEmpty()) {
        LineBox& last = lines.last();
        if (box.top < last.bottom && last.top < box.bottom) {
            last.left = std::min(last.left, box.left);
            last.top = std::min(last.top, box.top);
            last.right = std::max(last.right, box.right);
            last.bottom = std::max(last.bottom, box.bottom);
            return;
        }
    }
    lines.append(box);
}

ocr::OcrError failure(const QString& message)
{
    return ocr::OcrError {ocr::OcrError::Kind::Failed, message};
}

ocr::OcrError timed_out(const QString& pdf_path)
{
    return ocr::OcrError {ocr::OcrError::Kind::TimedOut, QStringLiteral("'%1'").arg(pdf_path)};
}

PixPtr to_pix(const poppler::image& image)
{
    const int width = image.width();
    const int height = image.height();
    PixPtr pix(pixCreate(width, height, 8));
    if (!pix)
        return nullptr;
    l_uint32* data = pixGetData(pix.get());
    const int words_per_line = pixGetWpl(pix.get());
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const unsigned char*>(image.const_data()) + y * image.bytes_per_row();
        l_uint32* line = data + y * words_per_line;
        for (int x = 0; x < width; ++x)
            SET_DATA_BYTE(line, x, source[x]);
    }
    return pix;
}

// Which pixels are ink: clearly darker than the paper (its most common grey, so grey paper and
// faint toner count as a person sees them) and touching another such pixel (a lone speck of
// scanner noise is no ink).
class InkMap
{
public:
    explicit InkMap(Pix* page)
        : m_width(static_cast<int>(pixGetWidth(page)))
        , m_height(static_cast<int>(pixGetHeight(page)))
        , m_ink(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0)
    {
        const l_uint32* data = pixGetData(page);
        const int words_per_line = pixGetWpl(page);
        std::array<qint64, 256> histogram {};
        for (int y = 0; y < m_height; ++y) {
            const l_uint32* line = data + y * words_per_line;
            for (int x = 0; x < m_width; ++x)
                ++histogram[GET_DATA_BYTE(line, x)];
        }
        const int paper = static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
        const int level = paper - MIN_INK_CONTRAST;
        std::vector<quint8> dark(m_ink.size(), 0);
        for (int y = 0; y < m_height; ++y) {
            const l_uint32* line = data + y * words_per_line;
            for (int x = 0; x < m_width; ++x)
                dark[index(x, y)] = static_cast<int>(GET_DATA_BYTE(line, x)) < level ? 1 : 0;
        }
        qint64 specks = 0;
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                if (!dark[index(x, y)])
                    continue;
                m_ink[index(x, y)] = (x > 0 && dark[index(x - 1, y)]) || (x + 1 < m_width && dark[index(x + 1, y)])
                    || (y > 0 && dark[index(x, y - 1)]) || (y + 1 < m_height && dark[index(x, y + 1)]);
                specks += m_ink[index(x, y)] ? 0 : 1;
            }
        }
        m_speckled = specks > MAX_SPECK_SHARE * static_cast<double>(m_ink.size());
    }

    // So many lone specks that layout analysis would take the page for a picture.
    bool speckled() const { return m_speckled; }

    int width() const { return m_width; }
    bool at(int x, int y) const { return m_ink[index(x, y)] != 0; }

    // Enough ink between rows top and bottom to be worth reading.
    bool any(int top, int bottom) const
    {
        qint64 count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < m_width; ++x)
                count += m_ink[index(x, y)];
        }
        return count > MIN_INK_SHARE * m_width * (bottom - top);
    }

private:
    size_t index(int x, int y) const
    {
        return static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x);
    }

    int m_width;
    int m_height;
    std::vector<quint8> m_ink;
    bool m_speckled = false;
};

// Runs of rows that hold ink, top to bottom, each spanning the columns its ink covers: where the
// lines of the page lie, found without layout analysis.
QVector<LineBox> inked_rows(const InkMap& ink, int bottom)
{
    const int width = ink.width();
    const int min_dark = std::max(2, width / 500);
    QVector<LineBox> runs;
    std::optional<LineBox> run;
    int blank_rows = 0;
    auto finish = [&] {
        if (run && run->height() >= MIN_LINE_HEIGHT)
            runs.append(*run);
        run.reset();
    };
    for (int y = 0; y < bottom; ++y) {
        int dark = 0;
        int first = width;
        int last = -1;
        for (int x = 0; x < width; ++x) {
            if (ink.at(x, y)) {
                ++dark;
                first = std::min(first, x);
                last = x;
            }
        }
        if (dark < min_dark) {
            if (run && ++blank_rows > MAX_BLANK_ROWS_IN_LINE)
                finish();
            continue;
        }
        blank_rows = 0;
        if (!run)
            run = LineBox {first, y, last + 1, y + 1};
        run->left = std::min(run->left, first);
        run->right = std::max(run->right, last + 1);
        run->bottom = y + 1;
    }
    finish();
    return runs;
}

bool overlaps_rows(const LineBox& box, const QVector<LineBox>& lines)
{
    return std::any_of(lines.begin(), lines.end(), [&](const LineBox& line) {
        return box.top < line.bottom && line.top < box.bottom;
    });
}

class TesseractEngine : public ocr::OcrEngine
{
public:
    explicit TesseractEngine(std::unique_ptr<tesseract::TessBaseAPI> api)
        : m_api(std::move(api))
    {
    }
    ~TesseractEngine() override { m_api->End(); }

    ocr::OcrResult<std::optional<QString>> first_page_line(const QString& pdf_path, int time_limit_ms) override
    {
        QElapsedTimer clock;
        clock.start();
        m_time_limit_ms = time_limit_ms;
        m_clock = &clock;
        auto result = read(pdf_path);
        m_api->Clear();
        m_clock = nullptr;
        return result;
    }

    ocr::OcrResult<QVector<ocr::RecognisedLine>>
    first_page_lines(const QString& pdf_path, int time_limit_ms, int max_lines) override
    {
        QElapsedTimer clock;
        clock.start();
        m_time_limit_ms = time_limit_ms;
        m_clock = &clock;
        auto result = read_lines(pdf_path, max_lines);
        m_api->Clear();
        m_clock = nullptr;
        return result;
    }

private:
    qint64 remaining_ms() const { return m_time_limit_ms - m_clock->elapsed(); }

    ocr::OcrResult<QVector<ocr::RecognisedLine>> read_lines(const QString& pdf_path, int max_lines)
    {
        ocr::OcrResult<PixPtr> rendered = render_first_page(pdf_path);
        if (auto* error = std::get_if<ocr::OcrError>(&rendered))
            return *error;
        PixPtr page = std::move(std::get<PixPtr>(rendered));
        QVector<ocr::RecognisedLine> lines;
        if (!page)
            return lines;
        if (remaining_ms() <= 0)
            return timed_out(pdf_path);
        const int height = static_cast<int>(pixGetHeight(page.get()));
        const int band = std::max(1, static_cast<int>(height * TITLE_BAND_SHARE));
        const InkMap ink(page.get());
        if (ink.speckled()) {
            if (PixPtr cleaned {pixRankFilterGray(page.get(), 3, 3, 0.5f)})
                page = std::move(cleaned);
        }
        if (!ink.any(0, band))
            return lines;
        bool unused = false;
        if (!lines_in(page.get(), ink, band, TITLE_LINES_TRIED, max_lines, lines, unused))
            return timed_out(pdf_path);
        const int resolution = pixGetYRes(page.get()) > 0 ? pixGetYRes(page.get()) : static_cast<int>(RENDER_DPI);
        for (ocr::RecognisedLine& line : lines)
            line.points = line.points * 72.0 / resolution;
        return lines;
    }

    ocr::OcrResult<std::optional<QString>> read(const QString& pdf_path)
    {
        ocr::OcrResult<PixPtr> rendered = render_first_page(pdf_path);
        if (auto* error = std::get_if<ocr::OcrError>(&rendered))
            return *error;
        PixPtr page = std::move(std::get<PixPtr>(rendered));
        if (!page)
            return std::optional<QString>();
        if (remaining_ms() <= 0)
            return timed_out(pdf_path);

        const int height = static_cast<int>(pixGetHeight(page.get()));
        const int band = std::max(1, static_cast<int>(height * TOP_BAND_SHARE));
        bool touches_band_bottom = false;
        std::optional<QString> line;
        const InkMap ink(page.get());
        if (ink.speckled()) {
            if (PixPtr cleaned {pixRankFilterGray(page.get(), 3, 3, 0.5f)})
                page = std::move(cleaned);
        }
        if (ink.any(0, band)) {
            if (!first_line_in(page.get(), ink, band, line, touches_band_bottom))
                return timed_out(pdf_path);
            if (line && !touches_band_bottom)
                return line;
        }
        // Nothing in the band, or a line that the band may have cut: the whole page.
        if (!ink.any(0, height))
            return std::optional<QString>();
        std::optional<QString> whole_page_line;
        bool unused = false;
        if (!first_line_in(page.get(), ink, height, whole_page_line, unused))
            return timed_out(pdf_path);
        return whole_page_line ? whole_page_line : line;
    }

    ocr::OcrResult<PixPtr> render_first_page(const QString& pdf_path)
    {
        QFile file(pdf_path);
        if (!file.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("%1: '%2'").arg(file.errorString(), pdf_path));
        // Outlives the document, which reads from it.
        QByteArray bytes;
#ifdef Q_OS_WIN
        // poppler-cpp takes a narrow file name; the bytes reach it whatever the path's characters.
        bytes = file.readAll();
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_raw_data(bytes.constData(), bytes.size()));
#else
        file.close();
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_file(QFile::encodeName(pdf_path).toStdString()));
#endif
        if (!document)
            return failure(QStringLiteral("不是PDF文档或文档已损坏: '%1'").arg(pdf_path));
        if (document->is_locked())
            return failure(QStringLiteral("文档有密码保护: '%1'").arg(pdf_path));
        if (document->pages() <= 0)
            return PixPtr();
        const std::unique_ptr<poppler::page> page(document->create_page(0));
        if (!page)
            return failure(QStringLiteral("无法读取第1页: '%1'").arg(pdf_path));

        const poppler::rectf box = page->page_rect(poppler::crop_box);
        const double inches = std::max(1e-3, box.width() / 72.0) * std::max(1e-3, box.height() / 72.0);
        const double dpi = std::min(RENDER_DPI, std::sqrt(MAX_RENDER_PIXELS / inches));
        poppler::page_renderer renderer;
        renderer.set_image_format(poppler::image::format_gray8);
        renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
        const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
        if (!image.is_valid() || image.width() <= 0 || image.height() <= 0)
            return failure(QStringLiteral("无法渲染第1页: '%1'").arg(pdf_path));
        PixPtr pix = to_pix(image);
        if (!pix)
            return failure(QStringLiteral("内存不足，无法识别第1页: '%1'").arg(pdf_path));
        pixSetResolution(pix.get(), static_cast<int>(dpi), static_cast<int>(dpi));
        return pix;
    }

    // The first acceptable line among the first text lines of the page's top `bottom` pixels.
    // False when time ran out.
    bool first_line_in(Pix* page, const InkMap& ink, int bottom, std::optional<QString>& line, bool& touches_bottom)
    {
        QVector<ocr::RecognisedLine> found;
        if (!lines_in(page, ink, bottom, LINES_TRIED, 1, found, touches_bottom))
            return false;
        if (!found.isEmpty())
            line = found.first().text;
        return true;
    }

    // The first `wanted` acceptable lines among the first `tried` text lines of the page's top
    // `bottom` pixels, each with its box's height in pixels; touches_bottom tells whether the last
    // one reaches the bottom. False when time ran out.
    bool lines_in(Pix* page,
                  const InkMap& ink,
                  int bottom,
                  int tried,
                  int wanted,
                  QVector<ocr::RecognisedLine>& lines,
                  bool& touches_bottom)
    {
        const int width = static_cast<int>(pixGetWidth(page));
        m_api->SetImage(page);
        m_api->SetSourceResolution(pixGetXRes(page) > 0 ? pixGetXRes(page) : static_cast<int>(RENDER_DPI));
        m_api->SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
        m_api->SetRectangle(0, 0, width, bottom);
        QVector<LineBox> boxes;
        if (std::unique_ptr<tesseract::PageIterator> it {m_api->AnalyseLayout()}) {
            do {
                // Every kind of block: large bold titles are often taken for pictures. What is no
                // text fails the confidence test later.
                LineBox box;
                if (it->BoundingBox(tesseract::RIL_TEXTLINE, &box.left, &box.top, &box.right, &box.bottom)
                    && box.height() >= MIN_LINE_HEIGHT && box.right - box.left >= MIN_LINE_HEIGHT)
                    add_line(boxes, box);
            } while (boxes.size() <= tried && it->Next(tesseract::RIL_TEXTLINE));
        }
        // Layout analysis in this mode passes over some large titles altogether: rows of ink that no
        // line found covers are lines too.
        const int covered = boxes.size() > tried ? boxes.last().bottom : bottom;
        const QVector<LineBox> found = boxes;
        for (const LineBox& run : inked_rows(ink, covered)) {
            if (!overlaps_rows(run, found)) {
                boxes.append(run);
                continue;
            }
            // A line's box may leave out strokes above or below its body (the dots of 关); the
            // ink around it shows them, unless it joins more than this line.
            for (LineBox& box : boxes) {
                if (run.top < box.bottom && box.top < run.bottom && 2 * run.height() <= 3 * box.height()) {
                    box.top = std::min(box.top, run.top);
                    box.bottom = std::max(box.bottom, run.bottom);
                }
            }
        }
        std::stable_sort(boxes.begin(), boxes.end(), [](const LineBox& a, const LineBox& b) { return a.top < b.top; });
        boxes.resize(std::min(static_cast<int>(boxes.size()), tried));
        if (remaining_ms() <= 0)
            return false;
        for (const LineBox& box : boxes) {
            int confidence = 0;
            std::optional<QString> text = recognise_line(page, box, confidence);
            if (!text)
                return false;
            const QString tidy = ocr::tidy_line(*text);
            if (ocr::is_acceptable_line(tidy, confidence)) {
                lines.append(ocr::RecognisedLine {tidy, static_cast<double>(box.height())});
                touches_bottom = box.bottom >= bottom - LINE_MARGIN;
                if (lines.size() >= wanted)
                    return true;
            }
        }
        return true;
    }

    // The text of one line, recognised on its own; nullopt when time ran out.
    std::optional<QString> recognise_line(Pix* page, const LineBox& box, int& confidence)
    {
        const int width = static_cast<int>(pixGetWidth(page));
        const int height = static_cast<int>(pixGetHeight(page));
        // Sideways by a character's width: layout analysis leaves out a first or last character
        // made of loose strokes (工, 关).
        const int reach = box.height() + LINE_MARGIN;
        const int left = std::max(0, box.left - reach);
        const int top = std::max(0, box.top - LINE_MARGIN);
        const int right = std::min(width, box.right + reach);
        const int bottom = std::min(height, box.bottom + LINE_MARGIN);
        const std::unique_ptr<Box, BoxDeleter> clip(boxCreate(left, top, right - left, bottom - top));
        PixPtr crop(pixClipRectangle(page, clip.get(), nullptr));
        if (crop && box.height() > MAX_LINE_HEIGHT) {
            const float scale = static_cast<float>(SCALED_LINE_HEIGHT) / static_cast<float>(box.height());
            crop.reset(pixScale(crop.get(), scale, scale));
        }
        if (crop)
            crop.reset(pixAddBorder(crop.get(), LINE_BORDER, 255));
        if (!crop) {
            confidence = 0;
            return QString();
        }
        m_api->SetImage(crop.get());
        m_api->SetSourceResolution(pixGetXRes(page) > 0 ? pixGetXRes(page) : static_cast<int>(RENDER_DPI));
        m_api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        const qint64 left_ms = remaining_ms();
        if (left_ms <= 0)
            return std::nullopt;
        tesseract::ETEXT_DESC monitor;
        monitor.set_deadline_msecs(static_cast<int32_t>(std::min<qint64>(left_ms, INT32_MAX)));
        const int status = m_api->Recognize(&monitor);
        if (monitor.deadline_exceeded() || remaining_ms() <= 0)
            return std::nullopt;
        if (status != 0) {
            confidence = 0;
            return QString();
        }
        const std::unique_ptr<char[]> text(m_api->GetUTF8Text());
        confidence = m_api->MeanTextConf();
        return text ? QString::fromUtf8(text.get()) : QString();
    }

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    qint64 m_time_limit_ms = 0;
    const QElapsedTimer* m_clock = nullptr;
};

bool holds_models(const QString& dir)
{
    for (const char* file : MODEL_FILES) {
        if (!QFileInfo(QDir(dir).filePath(QLatin1String(file))).isFile())
            return false;
    }
    return true;
}

class TesseractModule : public QObject, public ocr::OcrModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANEL_OCR_MODULE_IID)
    Q_INTERFACES(ocr::OcrModule)

public:
    ocr::OcrResult<std::unique_ptr<ocr::OcrEngine>> load_engine(const QStringList& model_dirs) override
    {
        QStringList tried;
        for (const QString& dir : model_dirs) {
            tried << dir;
            if (!holds_models(dir))
                continue;
            if (auto api = init(QFile::encodeName(QDir::toNativeSeparators(dir)).constData()))
                return std::unique_ptr<ocr::OcrEngine>(new TesseractEngine(std::move(api)));
        }
        // Tesseract's own default: TESSDATA_PREFIX, else where the system package puts the models.
        // A TESSDATA_PREFIX without them would only make Tesseract complain on standard error.
        const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
        tried << (prefix.isEmpty() ? QStringLiteral("Tesseract默认位置") : prefix);
        if (prefix.isEmpty() || holds_models(prefix)
            || holds_models(QDir(prefix).filePath(QStringLiteral("tessdata")))) {
            if (auto api = init(nullptr))
                return std::unique_ptr<ocr::OcrEngine>(new TesseractEngine(std::move(api)));
        }
        return ocr::OcrError {ocr::OcrError::Kind::Unavailable,
                              QStringLiteral("找不到OCR语言模型 %1（查找位置: %2）")
                                  .arg(QLatin1String(LANGUAGES), tried.join(QStringLiteral(", ")))};
    }

private:
    static std::unique_ptr<tesseract::TessBaseAPI> init(const char* datapath)
    {
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        // Tesseract's messages ("Empty page!!", loading errors) would land in our diagnostic output.
        std::vector<std::string> names {"debug_file", "preserve_interword_spaces"};
        std::vector<std::string> values {NULL_DEVICE, "1"};
        if (api->Init(datapath, LANGUAGES, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
            return nullptr;
        return api;
    }
};

} // namespace

#include "tesseract_module.moc"
