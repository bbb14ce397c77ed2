#pragma once

#include "worker/name_fitting.h"
#include "worker/rename_result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

// Renames one batch on its own thread. For each path, in order: report progress, read the first
// line, form the new name (cleaned, then fitted for the output directory), then rename in place
// (the file already lies in the output directory) or copy into the output directory; taken names
// get "_1", "_2", ... Never replaces a file.
// A worker is made for one batch; requestInterruption() stops it between two documents.
class RenameThread : public QThread
{
    Q_OBJECT

public:
    RenameThread(const QStringList& file_list, const QString& output_dir, QObject* parent = nullptr);

signals:
    void progress_update(int current, int total, const QString& filename);
    void item_completed(const RenameResult& result);
    void finished_signal(const RenameStats& stats);

protected:
    void run() override;

private:
    RenameResult process_file(int index, const QString& path);
    QString probe_free_path(const QString& base_name, const QString& file_ext) const;

    const QStringList file_list;
    const QString output_dir;
    name_fitting::NameLimit name_limit; // asked once per run, before the first document
    QList<RenameResult> results;
    int success_count = 0;
    int fail_count = 0;
    int skip_count = 0;
};
