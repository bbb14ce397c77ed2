#pragma once

#include <QString>

#include <memory>

// The few members of Word's automation interface that reading a .doc needs, and nothing more:
// Application (Visible, DisplayAlerts, Documents.Open, Quit) and Document (Paragraphs.Count,
// Paragraphs(n).Range.Text, Close). On Windows they call Word through COM (word_automation_win.h);
// tests substitute a scripted layer. Where there is no Word, the built-in reader reads the
// document instead (doc_first_line.h).
namespace word {

// Thrown by every member that fails; carries the text for the person.
class AutomationError
{
public:
    explicit AutomationError(QString message)
        : m_message(std::move(message))
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class WordDocument
{
public:
    virtual ~WordDocument() = default;
    // Paragraphs.Count
    virtual int paragraphs_count() = 0;
    // Paragraphs(index).Range.Text; index counts from 1.
    virtual QString paragraph_range_text(int index) = 0;
    // Close(SaveChanges:=save_changes)
    virtual void close(bool save_changes) = 0;
};

class WordApplication
{
public:
    virtual ~WordApplication() = default;
    // Visible = visible
    virtual void set_visible(bool visible) = 0;
    // DisplayAlerts = alerts
    virtual void set_display_alerts(int alerts) = 0;
    // Documents.Open(file_name, ReadOnly:=read_only, Visible:=visible)
    virtual std::unique_ptr<WordDocument> documents_open(const QString& file_name, bool read_only, bool visible) = 0;
    // Quit()
    virtual void quit() = 0;
};

class WordAutomation
{
public:
    virtual ~WordAutomation() = default;
    // Creates the automation object of the ProgID, such as "Word.Application".
    virtual std::unique_ptr<WordApplication> create_object(const QString& prog_id) = 0;
};

} // namespace word
