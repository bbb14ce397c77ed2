#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QToolButton;
class RenameThread;

// The collapsible "详细信息" log under the statistics: the diagnostic lines that the readers write
// during a run (the same lines standard output gets), each document's lines under its name.
// Collapsed at first; its button tells how many lines there are.
class RunLogPanel : public QWidget
{
    Q_OBJECT

public:
    explicit RunLogPanel(QWidget* parent = nullptr);
    // Stops receiving lines before the panel goes, so no thread calls into it afterwards.
    ~RunLogPanel() override;

    // Empties the log for a new run and follows the worker's progress to name each document.
    void begin_run(const RenameThread* worker);

    QToolButton* toggle_button() const { return m_toggle; }
    QPlainTextEdit* log_view() const { return m_log; }

public slots:
    // A diagnostic line from another thread than the window's; kept only during a run.
    void append_line(const QString& line);

private:
    void note_document(int current, int total, const QString& filename);
    void show_count();

    QToolButton* m_toggle = nullptr;
    QPlainTextEdit* m_log = nullptr;
    int m_sink_id = 0;
    int m_line_count = 0;
    bool m_following = false; // between the start of a run and its summary
    QString m_document; // the document being read, named once before its first line
};
