// The Poppler extractor, built as a module of its own and loaded at run time, so the program
// still runs where poppler-qt5 is not installed.

#include "reader/pdf/pdf_text_extractor.h"

#include <QFile>
#include <QObject>
#include <QRectF>

#include <poppler-qt5.h>

#include <mutex>

namespace {

// Poppler reports the reason of a failed load only through its debug function. The message of
// the current thread's last load is kept here; the callback runs on the thread that loads.
thread_local QString last_poppler_error;

void record_poppler_error(const QString& message, const QVariant&)
{
    last_poppler_error = message;
}

class PopplerPdfDocument : public pdf::PdfDocument
{
public:
    explicit PopplerPdfDocument(std::unique_ptr<Poppler::Document> document)
        : m_document(std::move(document))
    {
    }

    pdf::PdfResult<int> page_count() override { return m_document->numPages(); }

    pdf::PdfResult<std::optional<QString>> page_text(int page_index) override
    {
        const std::unique_ptr<Poppler::Page> page(m_document->page(page_index));
        if (!page)
            return pdf::pdf_failure(QStringLiteral("无法读取第%1页").arg(page_index + 1));
        // A null rectangle means the whole page; Poppler ends each line with a line feed.
        QString text = page->text(QRectF());
        if (text.isNull())
            return std::optional<QString>();
        return std::optional<QString>(std::move(text));
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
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
        // Instead of Poppler's default, which prints every syntax warning.
        std::call_once(once, [] { Poppler::setDebugErrorFunction(record_poppler_error, QVariant()); });
    }

    pdf::PdfResult<std::unique_ptr<pdf::PdfDocument>> open(const QString& file_path) override
    {
        // Poppler gives no reason for an unreadable file; the file system does.
        QFile file(file_path);
        if (!file.open(QIODevice::ReadOnly))
            return pdf::pdf_failure(QStringLiteral("%1: '%2'").arg(file.errorString(), file_path));
        file.close();

        last_poppler_error.clear();
        std::unique_ptr<Poppler::Document> document(Poppler::Document::load(file_path));
        if (!document) {
            const QString reason
                = last_poppler_error.isEmpty() ? QStringLiteral("不是PDF文档或文档已损坏") : last_poppler_error;
            return pdf::pdf_failure(QStringLiteral("%1: '%2'").arg(reason, file_path));
        }
        if (document->isLocked())
            return pdf::pdf_failure(QStringLiteral("文档有密码保护: '%1'").arg(file_path));
        return std::unique_ptr<pdf::PdfDocument>(new PopplerPdfDocument(std::move(document)));
    }
};

} // namespace

#include "poppler_module.moc"
