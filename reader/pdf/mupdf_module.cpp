// The MuPDF extractor, built as a module of its own: MuPDF is linked statically and large, so it
// is linked exactly once, here, and loaded only when a file needs it.
//
// MuPDF reports failures by longjmp out of fz_try blocks. Inside them only C calls and plain
// variables are used, so no C++ destructor is ever jumped over.

#include "reader/pdf/pdf_text_extractor.h"

#include <QFile>
#include <QObject>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <mutex>

namespace {

// fz_new_context seeds a process-wide random generator; contexts are made and dropped one at a
// time. Each document gets a context of its own, used only by the thread that reads it. A context
// costs about 10 microseconds to make, too little to share one through fz_clone_context.
std::mutex context_mutex;

void ignore_message(void*, const char*) { }

fz_context* new_context()
{
    const std::lock_guard<std::mutex> lock(context_mutex);
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (ctx != nullptr) {
        // Failures come back as messages; nothing goes to stderr on its own.
        fz_set_error_callback(ctx, ignore_message, nullptr);
        fz_set_warning_callback(ctx, ignore_message, nullptr);
    }
    return ctx;
}

void drop_context(fz_context* ctx)
{
    const std::lock_guard<std::mutex> lock(context_mutex);
    fz_drop_context(ctx);
}

class MuPdfDocument : public pdf::PdfDocument
{
public:
    MuPdfDocument(fz_context* ctx, pdf_document* document)
        : m_ctx(ctx)
        , m_document(document)
    {
    }

    ~MuPdfDocument() override
    {
        pdf_drop_document(m_ctx, m_document);
        drop_context(m_ctx);
    }

    MuPdfDocument(const MuPdfDocument&) = delete;
    MuPdfDocument& operator=(const MuPdfDocument&) = delete;

    pdf::PdfResult<int> page_count() override
    {
        volatile int count = 0; // set inside fz_try, read after it
        bool failed = false;
        fz_try(m_ctx)
        {
            count = pdf_count_pages(m_ctx, m_document);
        }
        fz_catch(m_ctx)
        {
            failed = true;
        }
        if (failed)
            return pdf::pdf_failure(QString::fromUtf8(fz_caught_message(m_ctx)));
        return count;
    }

    pdf::PdfResult<std::optional<QString>> page_text(int page_index) override
    {
        fz_page* page = nullptr;
        fz_stext_page* text_page = nullptr;
        fz_buffer* buffer = nullptr;
        bool failed = false;
        fz_var(page);
        fz_var(text_page);
        fz_var(buffer);
        fz_try(m_ctx)
        {
            page = fz_load_page(m_ctx, &m_document->super, page_index);
            text_page = fz_new_stext_page_from_page(m_ctx, page, nullptr);
            buffer = fz_new_buffer(m_ctx, 1024);
            // Block by block, in MuPDF's block order (the order the text is drawn in), one line
            // feed per line: lines of different blocks are never joined.
            for (fz_stext_block* block = text_page->first_block; block != nullptr; block = block->next) {
                if (block->type != FZ_STEXT_BLOCK_TEXT)
                    continue;
                for (fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
                    for (fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next)
                        fz_append_rune(m_ctx, buffer, ch->c);
                    fz_append_byte(m_ctx, buffer, '\n');
                }
            }
        }
        fz_always(m_ctx)
        {
            fz_drop_stext_page(m_ctx, text_page);
            fz_drop_page(m_ctx, page);
        }
        fz_catch(m_ctx)
        {
            failed = true;
        }
        if (failed) {
            fz_drop_buffer(m_ctx, buffer);
            return pdf::pdf_failure(QString::fromUtf8(fz_caught_message(m_ctx)));
        }
        unsigned char* data = nullptr;
        const size_t size = fz_buffer_storage(m_ctx, buffer, &data);
        QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
        fz_drop_buffer(m_ctx, buffer);
        return std::optional<QString>(std::move(text));
    }

private:
    fz_context* m_ctx;
    pdf_document* m_document;
};

class MuPdfModule : public QObject, public pdf::PdfTextExtractor
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANEL_PDF_TEXT_EXTRACTOR_IID)
    Q_INTERFACES(pdf::PdfTextExtractor)

public:
    pdf::PdfResult<std::unique_ptr<pdf::PdfDocument>> open(const QString& file_path) override
    {
#ifdef Q_OS_WIN
        const QByteArray name = file_path.toUtf8(); // MuPDF widens UTF-8 names itself
#else
        const QByteArray name = QFile::encodeName(file_path);
#endif
        fz_context* ctx = new_context();
        if (ctx == nullptr)
            return pdf::pdf_failure(QStringLiteral("无法创建MuPDF上下文"));

        pdf_document* document = nullptr;
        bool failed = false;
        volatile bool locked = false; // set inside fz_try, read after it
        fz_var(document);
        fz_try(ctx)
        {
            document = pdf_open_document(ctx, name.constData());
            locked = pdf_needs_password(ctx, document) != 0;
        }
        fz_catch(ctx)
        {
            failed = true;
        }
        if (failed || locked) {
            const QString message = failed ? QString::fromUtf8(fz_caught_message(ctx))
                                           : QStringLiteral("文档需要打开密码: '%1'").arg(file_path);
            pdf_drop_document(ctx, document);
            drop_context(ctx);
            return pdf::pdf_failure(message);
        }
        return std::unique_ptr<pdf::PdfDocument>(new MuPdfDocument(ctx, document));
    }
};

} // namespace

#include "mupdf_module.moc"
