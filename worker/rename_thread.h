#pragma once

#include "parser/parse_protocol.h"
#include "worker/name_fitting.h"
#include "worker/rename_plan.h"
#include "worker/rename_result.h"
#include "worker/staged_copy.h"
#include "worker/undo_journal.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

#include <memory>
#include <optional>
#include <vector>

class ParserPool;
class ParserProcess;
class RunJournal;

// Renames one batch on its own thread. For each path, in order: report progress, read the first
// line, form the new name (cleaned, then fitted for the output directory), then rename in place
// (the file already lies in the output directory) or copy into the output directory; taken names
// get "_1", "_2", ... Never replaces a file. PDF and Word documents are read in the parser
// process (parser/parser_process.h), each within its memory and time budget.
// A worker is made for one batch; request_stop() stops it between two documents, after the one
// in hand is finished, and requestInterruption() (the window closing) also cuts short a parse in
// progress. Either way the summary covers the documents handled (fewer records than `total`).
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
    // After the first line (the default) or the document's title; before start().
    void set_title_mode(TitleMode mode) { title_mode = mode; }
    // Per queued path, the name a person gave the document in place of its line; before start().
    void set_names(const QHash<QString, QString>& given) { given_names = given; }
    // The pattern the names are formed by and the replacement of forbidden characters; before start().
    void set_name_style(const NameStyle& style) { name_style = style; }
    // Whether documents not downloaded to this computer (cloud placeholders) are read, which
    // downloads them; by default they are skipped unread. Before start().
    void set_read_online_only(bool read) { read_online_only = read; }
    // Safe from any thread.
    void request_stop() { stop_requested = true; }

    // Another parser program or budget than the default; before start().
    void set_parser(const QString& program, const QStringList& arguments, const parse_protocol::Limits& limits);
    // How many parser processes read the documents ahead (ParserPool), before start(); 1 (the
    // default) reads each document in one process when its turn comes. Names and records are
    // the same either way.
    void set_jobs(int processes) { jobs = processes; }

    // Before start(): every change is written to `journal` before it is made, and its completion
    // after; a journal that cannot be written stops the run before the next change. Not owned.
    void set_journal(RunJournal* journal) { m_journal = journal; }
    // Whether the journal failed during the run; its message names the file and the system's words.
    const std::optional<file_ops::FileOpError>& journal_failure() const { return m_journal_failure; }

signals:
    void progress_update(int current, int total, const QString& filename);
    // Right before a document is read, even while the progress_update of the documents before it
    // waits for their group of copies: what the readers say from here on is about this document.
    void reading_started(int current, int total, const QString& filename);
    void item_completed(const RenameResult& result);
    void finished_signal(const RenameStats& stats);
    // Each change made on disk, before the item_completed of its document: what undo needs.
    void journal_step(const JournalStep& step);

protected:
    void run() override;

private:
    // One document in the list: its record, and its copy while that waits for the group.
    struct Waiting
    {
        int index = 0;
        QString name;
        bool announced = false; // its progress_update has gone out
        RenameResult record;
        std::optional<PlannedStep> step;
        std::optional<file_ops::StagedCopy> copy;
    };
    // Names taken on disk, or by a copy of the group that has not landed yet.
    struct GroupProbe : PathProbe
    {
        GroupProbe(const QSet<QString>& taken, DiskProbe probe)
            : reserved(taken)
            , disk(probe)
        {
        }
        bool exists(const QString& path) const override;
        const QSet<QString>& reserved;
        DiskProbe disk;
    };
    // Copies wait in a group until it holds this many or is this old, then are made durable
    // with one flush and named in list order, each document's signals sent with them.
    static constexpr int GROUP_MAX_COPIES = 64;
    static constexpr qint64 GROUP_MAX_MS = 250;

    // Another program may take a chosen name between the probe and the change: the next free
    // number is tried instead, this many times. Another run into the same folder lands a whole
    // group of names at once, none of them seen by a probe before, so a document can lose many
    // in a row; a program that takes every name there is still stopped.
    static constexpr int MAX_LOST_NAMES = 16 * GROUP_MAX_COPIES;

    LineSource line_source();
    void process_file(Waiting& document, const QString& path);
    void land_group();
    std::optional<file_ops::FileOpError> land_copy(Waiting& document);
    // The next free name for a step whose name was lost; false when there is none.
    bool take_next_name(PlannedStep& step);
    void announce(Waiting& document);
    void send(Waiting& document);
    JournalStep journal_entry(const PlannedStep& step, const FileFingerprint& after) const;
    // The step's entry written to the journal and put on disk, before its change is made.
    std::optional<file_ops::FileOpError> announce_change(const PlannedStep& step, const FileFingerprint& after);
    // Its completion is written now, or gathered into `completions` to be written with others.
    void change_made(const PlannedStep& step, const FileFingerprint& after, std::vector<int>* completions = nullptr);
    std::optional<file_ops::FileOpError> journal_failed(const file_ops::FileOpError& error);

    const QStringList file_list;
    const QString output_dir;
    TransferMode transfer_mode = TransferMode::Copy;
    TitleMode title_mode = TitleMode::FirstLine;
    QHash<QString, QString> given_names;
    NameStyle name_style;
    bool read_online_only = false;
    std::atomic<bool> stop_requested {false};
    name_fitting::NameLimit name_limit; // asked once per run, before the first document
    bool ocr_enabled = false;
    ocr::OcrSession* ocr_session = nullptr; // during run() when OCR is on
    QString parser_program;
    QStringList parser_arguments;
    parse_protocol::Limits parser_limits;
    ParserProcess* parser = nullptr; // during run(), with one process
    int jobs = 1;
    ParserPool* pool = nullptr; // during run(), with more
    std::vector<Waiting> group;
    QSet<QString> reserved_targets;
    GroupProbe names {reserved_targets, DiskProbe()};
    RunJournal* m_journal = nullptr;
    std::optional<file_ops::FileOpError> m_journal_failure;
    QElapsedTimer group_age;
    QList<RenameResult> results;
    int success_count = 0;
    int fail_count = 0;
    int skip_count = 0;
};
