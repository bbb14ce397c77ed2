#pragma once

#include "worker/batch_preview.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

// Computes a batch's predictions on its own thread and sends them in small groups, so the window
// fills its rows as results arrive. requestInterruption() cancels it between two documents.
class PreviewThread : public QThread
{
    Q_OBJECT

public:
    PreviewThread(const QStringList& file_list,
                  const QString& output_dir,
                  TransferMode mode,
                  bool ocr,
                  TitleMode title,
                  int generation,
                  QObject* parent = nullptr);

    int generation() const { return m_generation; }
    // Per queued path, the name a person gave the document; before start().
    void set_names(const QHash<QString, QString>& names) { m_preview->set_names(names); }
    // How the names are formed; before start().
    void set_name_style(const NameStyle& style) { m_preview->set_name_style(style); }
    // How many parser processes read the documents ahead (ParserPool); 1, the default, reads each
    // in one process when its turn comes. Before start().
    void set_jobs(int processes) { m_jobs = processes; }

signals:
    // `first` is the 0-based position of the group's first document.
    void predicted(int generation, int first, const QList<Prediction>& group);
    // Sent only when every document was predicted.
    void preview_complete(int generation);

protected:
    void run() override;

private:
    // Gone once run() returns: what it learnt of the batch (every name it gave out) is needed by
    // nothing after, and at a hundred thousand documents it is tens of megabytes.
    std::unique_ptr<BatchPreview> m_preview;
    const int m_generation;
    int m_jobs = 1;
};
