// The Poppler extractor, built as a module of its own and loaded at run time, so the program
// still runs where Poppler's C++ library is not installed.

#include "reader/pdf/pdf_text_extractor.h"

#include <QFile>
#include <QObject>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <QHash>

#include <mutex>

namespace {

// Poppler reports the reason of a failed load only through its debug function. The message of
// the current thread's last load is kept here; the callback runs on the thread that loads.
thread_local QString last_poppler_error;

void record_poppler_error(const std::string& message, void*)
{
    QString text = QString::fromUtf8(message.data(), static_cast<int>(message.size()));
    // poppler-cpp puts "error: " or "error (<offset>): " before the message itself.
    if (text.startsWith(QLatin1String("error"))) {
        const int colon = text.indexOf(QLatin1String(": "));
        if (colon >= 0)
            text.remove(0, colon + 2);
    }
    last_poppler_error = text;
}

// A one-page PDF without text, with a cross-reference table Poppler need not rebuild.
poppler::byte_array minimal_pdf()
{
    const char* const objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 4\n0000000000 65535 f \n";
    int number = 1;
    for (const char* object : objects) {
        xref += QByteArray::number(out.size()).rightJustified(10, '0') + " 00000 n \n";
        out += QByteArray::number(number++) + " 0 obj\n" + object + "\nendobj\n";
    }
    const QByteArray start = QByteArray::number(out.size());
    out += xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + start + "\n%%EOF\n";
    return poppler::byte_array(out.cbegin(), out.cend());
}

// poppler-cpp sets up its global state (font and CMap tables read from poppler-data) when the
// first document opens and tears it down when the last one closes; reading one file at a time,
// that would be done again for every file. One document that stays open keeps it alive. It is
// never closed: the module is never unloaded, and closing it at exit would race the library's
// own teardown.
void keep_poppler_initialised()
{
    poppler::byte_array data = minimal_pdf();
    static poppler::document* const keeper = poppler::document::load_from_data(&data);
    Q_UNUSED(keeper);
}

QString from_ustring(const poppler::ustring& text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), static_cast<int>(text.size()));
}

// Lines end in a line feed; on Windows Poppler ends them in CR LF. The page ends in a form feed.
QString page_text_from(const poppler::ustring& text)
{
    QString result = from_ustring(text);
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (result.endsWith(QLatin1Char('\f')))
        result.chop(1);
    return result;
}

// The size each line of `text` is drawn in, from the page's words: the words come in the same
// reading order as the text, so their characters are walked along the lines' characters, spaces
// left aside. Where they part (a ligature, text the layout added), the walk looks a little ahead
// for the line's character and otherwise leaves it without a size. A line takes the size most of
// its characters have.
void attach_font_sizes(QVector<TextLine>& lines, const std::vector<poppler::text_box>& words)
{
    struct Glyph
    {
        QChar ch;
        double size;
    };
    QVector<Glyph> glyphs;
    for (const poppler::text_box& word : words) {
        if (!word.has_font_info())
            continue;
        const double size = word.get_font_size();
        for (const QChar ch : from_ustring(word.text())) {
            if (!ch.isSpace())
                glyphs.append(Glyph {ch, size});
        }
    }
    constexpr int LOOK_AHEAD = 32;
    int next = 0;
    for (TextLine& line : lines) {
        QHash<qint64, int> counts; // size in hundredths of a point -> characters drawn in it
        for (const QChar ch : line.text) {
            if (ch.isSpace())
                continue;
            for (int at = next; at < glyphs.size() && at < next + LOOK_AHEAD; ++at) {
                if (glyphs.at(at).ch == ch) {
                    ++counts[qRound64(glyphs.at(at).size * 100)];
                    next = at + 1;
                    break;
                }
            }
        }
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most || (it.value() == most && double(it.key()) / 100 > line.font_size)) {
                most = it.value();
                line.font_size = double(it.key()) / 100;
            }
        }
    }
}

class PopplerPdfDocument : public pdf::PdfDocument
{
public:
    explicit PopplerPdfDocument(std::unique_ptr<poppler::document> document)
        : m_document(std::move(document))
    {
    }

    pdf::PdfResult<int> page_count() override { return m_document->pages(); }

    pdf::PdfResult<std::optional<QString>> page_text(int page_index) override
    {
        const std::unique_ptr<poppler::page> page(m_document->create_page(page_index));
        if (!page)
            return pdf::pdf_failure(QStringLiteral("无法读取第%1页").arg(page_index + 1));
        // An empty rectangle means the whole page. Reading order: text blocks as a reader takes
        // them, one line feed per line, columns kept apart.
        const poppler::ustring text = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout);
        return std::optional<QString>(page_text_from(text));
    }

    pdf::PdfResult<std::optional<QVector<TextLine>>> page_lines(int page_index) override
    {
        const std::unique_ptr<poppler::page> page(m_document->create_page(page_index));
        if (!page)
            return pdf::pdf_failure(QStringLiteral("无法读取第%1页").arg(page_index + 1));
        const poppler::ustring text = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout);
        QVector<TextLine> lines;
        for (const QString& line : page_text_from(text).split(QLatin1Char('\n')))
            lines.append(TextLine {line, 0, false});
        attach_font_sizes(lines, page->text_list(poppler::page::text_list_include_font));
        return std::optional<QVector<TextLine>>(std::move(lines));
    }

    QString title() override { return from_ustring(m_document->get_title()); }

private:
    std::unique_ptr<poppler::document> m_document;
};

class PopplerModule : public QObject, public pdf::PdfTextExtractor
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANEL_PDF_TEXT_EXTRACTOR_IID)
    Q_INTERFACES(pdf::PdfTextExtractor)

public:
    PopplerModule()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            // Instead of Poppler's default, which prints every syntax warning to stderr.
            poppler::set_debug_error_function(record_poppler_error, nullptr);
            keep_poppler_initialised();
        });
    }

    pdf::PdfResult<std::unique_ptr<pdf::PdfDocument>> open(const QString& file_path) override
    {
        // Poppler gives no reason for an unreadable file; the file system does.
        QFile file(file_path);
        if (!file.open(QIODevice::ReadOnly))
            return pdf::pdf_failure(QStringLiteral("%1: '%2'").arg(file.errorString(), file_path));
        file.close();

#ifdef Q_OS_WIN
        const QByteArray name = file_path.toUtf8(); // Poppler widens UTF-8 names itself
#else
        const QByteArray name = QFile::encodeName(file_path);
#endif
        last_poppler_error.clear();
        std::unique_ptr<poppler::document> document(poppler::document::load_from_file(name.toStdString()));
        if (!document) {
            const QString reason
                = last_poppler_error.isEmpty() ? QStringLiteral("不是PDF文档或文档已损坏") : last_poppler_error;
            return pdf::pdf_failure(QStringLiteral("%1: '%2'").arg(reason, file_path));
        }
        // A document that needs a user password has no catalogue to ask for pages: counting or
        // creating them would crash inside Poppler. One with an owner password only opens
        // unlocked.
        if (document->is_locked())
            return pdf::pdf_failure(QStringLiteral("文档需要打开密码: '%1'").arg(file_path));
        return std::unique_ptr<pdf::PdfDocument>(new PopplerPdfDocument(std::move(document)));
    }
};

} // namespace

#include "poppler_module.moc"
