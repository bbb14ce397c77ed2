#include "worker/rename_thread.h"

#include "reader/ocr/ocr_session.h"
#include "reader/path_rules.h"
#include "worker/file_move.h"
#include "worker/file_ops.h"
#include "worker/parser_process.h"

#include <QScopeGuard>

#include <exception>

RenameThread::RenameThread(const QStringList& files, const QString& directory, QObject* parent)
    : QThread(parent)
    , file_list(files)
    , output_dir(directory)
    , parser_program(ParserProcess::default_program())
{
    register_rename_meta_types();
    register_journal_meta_type();
}

RenameThread::~RenameThread() = default;

void RenameThread::set_parser(const QString& program,
                              const QStringList& arguments,
                              const parse_protocol::Limits& limits)
{
    parser_program = program;
    parser_arguments = arguments;
    parser_limits = limits;
}

void RenameThread::run()
{
    file_ops::ignore_file_size_signal();
    std::optional<ocr::OcrSession> ocr;
    if (ocr_enabled)
        ocr_session = &ocr.emplace();
    // The models are freed when the batch ends, whichever way it ends.
    const auto forget_ocr = qScopeGuard([this] { ocr_session = nullptr; });
    // Started on the first document that needs it, ended with the batch.
    ParserProcess parser_process(parser_program, parser_arguments, parser_limits);
    parser = &parser_process;
    const auto forget_parser = qScopeGuard([this] { parser = nullptr; });
    const int total = file_list.size();
    name_limit = name_fitting::name_limit_for(output_dir);
    for (int i = 0; i < total; ++i) {
        // Asked between documents only: the document in hand is always finished whole.
        if (isInterruptionRequested())
            break;
        const QString& path = file_list.at(i);
        const int index = i + 1;
        RenameResult record;
        try {
            emit progress_update(index, total, path_rules::file_name(path));
            record = process_file(index, path);
        } catch (const std::exception& error) {
            record = failure_record(index, path_rules::file_name(path), QString::fromLocal8Bit(error.what()));
        }
        if (record.success)
            ++success_count;
        else if (record.status == rename_status::FAILED)
            ++fail_count;
        else
            ++skip_count;
        results.append(record);
        emit item_completed(record);
    }

    RenameStats stats;
    stats.total = total;
    stats.success = success_count;
    stats.fail = fail_count;
    stats.skip = skip_count;
    stats.results = results;
    emit finished_signal(stats);
}

RenameResult RenameThread::process_file(int index, const QString& path)
{
    const DiskProbe disk;
    std::optional<regular_file::Handle> source;
    // A closing window need not wait for a slow document: nothing on disk is touched yet.
    const LineSource lines {ocr_session, parser, [this] { return isInterruptionRequested(); }};
    const PlannedStep step = plan_step(index, path, output_dir, transfer_mode, name_limit, disk, &source, lines);

    std::optional<file_ops::FileOpError> error;
    switch (step.action) {
    case RenameAction::None:
        return step.record;
    case RenameAction::RenameInPlace:
        error = file_ops::rename_no_replace(path, step.target);
        break;
    case RenameAction::Copy:
        error = file_ops::copy_no_replace(*source, step.target);
        break;
    case RenameAction::Move:
        error = file_ops::move_no_replace(*source, step.target);
        break;
    }
    if (error)
        return failure_record(index, step.record.original_name, error->message);
    record_step(step);
    return step.record;
}

void RenameThread::record_step(const PlannedStep& step)
{
    JournalStep entry;
    entry.index = step.record.index;
    entry.from = step.source;
    entry.to = step.target;
    switch (step.action) {
    case RenameAction::Copy:
        entry.kind = JournalStep::Kind::Copied;
        break;
    case RenameAction::Move:
        entry.kind = JournalStep::Kind::Moved;
        break;
    default:
        entry.kind = JournalStep::Kind::Renamed;
        break;
    }
    // A copy is removed on undo only if its bytes are still these; a file that cannot be read
    // back gets no fingerprint and is never removed.
    if (const auto fingerprint = take_fingerprint(step.target, entry.kind == JournalStep::Kind::Copied))
        entry.after = *fingerprint;
    emit journal_step(entry);
}

// Compiled here rather than in the folder library's generated bundle, which not every CMake
// generator carries into the combined static library.
#include "moc_rename_thread.cpp"
