#pragma once

#include "reader/word/compound_storage.h"

#include <QString>

#include <memory>

// The few members of Word's automation interface that reading a .doc needs, and nothing more:
// Application (Visible, DisplayAlerts, Documents.Open, Quit) and Document (Paragraphs.Count,
// Paragraphs(n).Range.Text, Close). On Windows they call Word through COM; where Word is absent,
// and on other systems, a built-in reader of the Word 97-2003 format answers them. Tests
// substitute a scripted layer.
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

// The layer this platform offers: Word through COM on Windows, falling back to the built-in
// reader where Word is absent; the built-in reader elsewhere.
std::unique_ptr<WordAutomation> platform_word_automation();

// The built-in Word 97-2003 reader, reading compound files through `open`.
std::unique_ptr<WordAutomation> built_in_word_automation(CompoundOpener open = open_compound_storage);

} // namespace word
