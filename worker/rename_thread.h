#pragma once

#include "reader/parse_protocol.h"
#include "worker/name_fitting.h"
#include "worker/rename_plan.h"
#include "worker/rename_result.h"
#include "worker/undo_journal.h"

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
// A worker is made for one batch; requestInterruption() stops it between two documents, and the
// summary then covers the documents handled (fewer records than `total`).
namespace ocr {
class OcrSession;
}

class RenameThread : public QThread
{
    Q_OBJECT

public:
    RenameThread(const QStringList& file_list, const QString& output_dir, QObject* parent = nullptr);
    ~RenameThread() override;
    // Before start(): PDFs without a text line are read by OCR, its models loaded once for the batch.
    void set_ocr_enabled(bool enabled) { ocr_enabled = enabled; }

    // Copy (the default) leaves every source where it was; Move takes documents out of their
    // folders into the output directory. Set before start().
    void set_transfer_mode(TransferMode mode) { transfer_mode = mode; }

    // Another parser program or budget than the default; before start().
    void set_parser(const QString& program, const QStringList& arguments, const parse_protocol::Limits& limits);

signals:
    void progress_update(int current, int total, const QString& filename);
    void item_completed(const RenameResult& result);
    void finished_signal(const RenameStats& stats);
    // Each change made on disk, before the item_completed of its document: what undo needs.
    void journal_step(const JournalStep& step);

protected:
    void run() override;

private:
    RenameResult process_file(int index, const QString& path);
    void record_step(const PlannedStep& step);

    const QStringList file_list;
    const QString output_dir;
    TransferMode transfer_mode = TransferMode::Copy;
    name_fitting::NameLimit name_limit; // asked once per run, before the first document
    bool ocr_enabled = false;
    ocr::OcrSession* ocr_session = nullptr; // during run() when OCR is on
    QString parser_program;
    QStringList parser_arguments;
    parse_protocol::Limits parser_limits;
    ParserProcess* parser = nullptr; // during run()
    QList<RenameResult> results;
    int success_count = 0;
    int fail_count = 0;
    int skip_count = 0;
};
