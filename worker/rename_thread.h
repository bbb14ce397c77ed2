#pragma once

#include "reader/parse_protocol.h"
#include "worker/name_fitting.h"
#include "worker/rename_result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

class ParserProcess;

// Renames one batch on its own thread. For each path, in order: report progress, read the first
// line, form the new name (cleaned, then fitted for the output directory), then rename in place
// (the file already lies in the output directory) or copy into the output directory; taken names
// get "_1", "_2", ... Never replaces a file. PDF and Word documents are read in the parser
// process (worker/parser_process.h), each within its memory and time budget.
// A worker is made for one batch; requestInterruption() stops it between two documents.
class RenameThread : public QThread
{
    Q_OBJECT

public:
    RenameThread(const QStringList& file_list, const QString& output_dir, QObject* parent = nullptr);
    ~RenameThread() override;

    // Another parser program or budget than the default; before start().
    void set_parser(const QString& program, const QStringList& arguments, const parse_protocol::Limits& limits);

signals:
    void progress_update(int current, int total, const QString& filename);
    void item_completed(const RenameResult& result);
    void finished_signal(const RenameStats& stats);

protected:
    void run() override;

private:
    void run_batch();
    RenameResult process_file(int index, const QString& path);
    std::optional<QString> read_first_line(const QString& path, const QString& file_ext, QString& failure);
    QString probe_free_path(const QString& base_name, const QString& file_ext) const;

    const QStringList file_list;
    const QString output_dir;
    name_fitting::NameLimit name_limit; // asked once per run, before the first document
    QString parser_program;
    QStringList parser_arguments;
    parse_protocol::Limits parser_limits;
    std::unique_ptr<ParserProcess> parser; // lives on the worker's thread, for one run
    QList<RenameResult> results;
    int success_count = 0;
    int fail_count = 0;
    int skip_count = 0;
};
