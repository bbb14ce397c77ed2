// Where Word cannot be driven, the built-in Word 97-2003 reader answers the automation calls the
// .doc reader makes. It never writes: every document is opened read-only whatever is asked.
#include "reader/word/doc_binary_reader.h"
#include "reader/word/word_automation.h"

namespace word {
namespace {

class BuiltInDocument : public WordDocument
{
public:
    explicit BuiltInDocument(DocFirstParagraph paragraph)
        : m_paragraph(std::move(paragraph))
    {
    }

    // Only the first paragraph is read, so the count is 1 for a document with text, 0 without.
    int paragraphs_count() override
    {
        check_open();
        return m_paragraph.status == DocFirstParagraph::Status::Paragraph ? 1 : 0;
    }
    QString paragraph_range_text(int index) override
    {
        check_open();
        if (index != 1 || m_paragraph.status != DocFirstParagraph::Status::Paragraph)
            throw AutomationError(QStringLiteral("paragraph %1 is not available").arg(index));
        return m_paragraph.text;
    }
    void close(bool save_changes) override
    {
        Q_UNUSED(save_changes); // nothing was changed, nothing is ever saved
        check_open();
        m_open = false;
    }

private:
    void check_open() const
    {
        if (!m_open)
            throw AutomationError(QStringLiteral("the document is closed"));
    }

    DocFirstParagraph m_paragraph;
    bool m_open = true;
};

class BuiltInApplication : public WordApplication
{
public:
    explicit BuiltInApplication(CompoundOpener open)
        : m_open(open)
    {
    }

    void set_visible(bool visible) override { Q_UNUSED(visible); }
    void set_display_alerts(int alerts) override { Q_UNUSED(alerts); }
    std::unique_ptr<WordDocument> documents_open(const QString& file_name, bool read_only, bool visible) override
    {
        Q_UNUSED(read_only);
        Q_UNUSED(visible);
        DocFirstParagraph paragraph = read_doc_first_paragraph(file_name, MAX_DOC_PARAGRAPH_CHARS, m_open);
        if (paragraph.status == DocFirstParagraph::Status::Failed)
            throw AutomationError(paragraph.error);
        return std::make_unique<BuiltInDocument>(std::move(paragraph));
    }
    void quit() override { }

private:
    CompoundOpener m_open;
};

class BuiltInAutomation : public WordAutomation
{
public:
    explicit BuiltInAutomation(CompoundOpener open)
        : m_open(open)
    {
    }
    std::unique_ptr<WordApplication> create_object(const QString& prog_id) override
    {
        if (prog_id != QLatin1String("Word.Application"))
            throw AutomationError(QStringLiteral("no automation object is registered for %1").arg(prog_id));
        return std::make_unique<BuiltInApplication>(m_open);
    }

private:
    CompoundOpener m_open;
};

} // namespace

std::unique_ptr<WordAutomation> built_in_word_automation(CompoundOpener open)
{
    return std::make_unique<BuiltInAutomation>(open);
}

#ifndef Q_OS_WIN
std::unique_ptr<WordAutomation> platform_word_automation()
{
    return built_in_word_automation();
}
#endif

} // namespace word
