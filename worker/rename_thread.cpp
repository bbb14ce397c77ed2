#include "worker/rename_thread.h"

#include "base/diagnostics.h"
#include "base/path_rules.h"
#include "parser/parser_pool.h"
#include "parser/parser_process.h"
#include "reader/ocr/ocr_session.h"
#include "worker/file_move.h"
#include "worker/file_ops.h"
#include "worker/run_journal.h"
#include "worker/staged_copy.h"
#include "worker/temporary_files.h"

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
    // Temporaries of copies that a killed run left here: this run's own are all newer.
    for (const QString& leftover : temporary_files::remove_leftovers(output_dir, QDateTime::currentDateTime()))
        write_diagnostic_line(QStringLiteral("已删除中断的复制留下的临时文件: %1").arg(leftover));
    std::optional<ocr::OcrSession> ocr;
    if (ocr_enabled)
        ocr_session = &ocr.emplace();
    // The models are freed when the batch ends, whichever way it ends.
    const auto forget_ocr = qScopeGuard([this] { ocr_session = nullptr; });
    // Started on the first document that needs it, ended with the batch.
    ParserProcess parser_process(parser_program, parser_arguments, parser_limits);
    std::unique_ptr<ParserPool> parser_pool;
    if (jobs > 1) {
        // The documents are read ahead; their names are still decided here, one by one, in order.
        std::vector<std::optional<ParserPool::Request>> requests;
        requests.reserve(size_t(file_list.size()));
        const LineSource lines = line_source();
        for (const QString& path : file_list)
            requests.push_back(parser_request(path, lines));
        parser_pool = std::make_unique<ParserPool>(
            std::move(requests), jobs, parser_program, parser_arguments, parser_limits, [this] {
                return isInterruptionRequested();
            });
        pool = parser_pool.get();
    } else {
        parser = &parser_process;
    }
    // What was read ahead past a stop is dropped with the pool.
    const auto forget_parser = qScopeGuard([this, &parser_pool] {
        parser = nullptr;
        pool = nullptr;
        parser_pool.reset();
    });
    const int total = file_list.size();
    name_limit = name_fitting::name_limit_for(output_dir);
    for (int i = 0; i < total; ++i) {
        // Asked between documents only: the document in hand is always finished whole.
        if (isInterruptionRequested() || stop_requested)
            break;
        // A slow document does not keep the copies before it waiting.
        if (!group.empty() && group_age.elapsed() >= GROUP_MAX_MS)
            land_group();
        const QString& path = file_list.at(i);
        Waiting document;
        document.index = i + 1;
        document.name = path_rules::file_name(path);
        // With nothing waiting, the progress can go out before the work, as it always did.
        if (group.empty()) {
            emit progress_update(document.index, total, document.name);
            document.announced = true;
        }
        emit reading_started(document.index, total, document.name);
        try {
            process_file(document, path);
        } catch (const std::exception& error) {
            document.record = failure_record(document.index, document.name, QString::fromLocal8Bit(error.what()));
            document.copy.reset();
        }
        if (group.empty() && !document.copy) {
            send(document);
            continue;
        }
        if (document.copy)
            reserved_targets.insert(document.copy->target());
        group.push_back(std::move(document));
        if (group.size() == 1)
            group_age.start();
        if (reserved_targets.size() >= GROUP_MAX_COPIES)
            land_group();
    }
    // Nothing more is read: the reads ahead end before the last copies land.
    pool = nullptr;
    parser_pool.reset();
    land_group();
    // Completions reach the disk too, so undo reads a finished run as finished.
    if (m_journal && !m_journal_failure) {
        if (auto error = m_journal->sync())
            journal_failed(*error);
    }

    RenameStats stats;
    stats.total = total;
    stats.success = success_count;
    stats.fail = fail_count;
    stats.skip = skip_count;
    // The records go with the summary, and what the probe learnt of the names goes too: a finished
    // worker is kept until the next run and would hold both for nothing.
    stats.results = std::move(results);
    names.forget_searches();
    emit finished_signal(stats);
}

bool RenameThread::GroupProbe::exists(const QString& path) const
{
    return reserved.contains(path) || disk.exists(path);
}

LineSource RenameThread::line_source()
{
    // A closing window need not wait for a slow document: nothing on disk is touched yet.
    LineSource lines {
        ocr_session, parser, [this] { return isInterruptionRequested(); }, title_mode, &given_names, name_style};
    lines.pool = pool;
    lines.read_online_only = read_online_only;
    return lines;
}

void RenameThread::process_file(Waiting& document, const QString& path)
{
    std::optional<regular_file::Handle> source;
    const LineSource lines = line_source();
    PlannedStep step = plan_step(document.index, path, output_dir, transfer_mode, name_limit, names, &source, lines);
    document.record = step.record;
    if (step.action == RenameAction::None)
        return;

    if (step.action == RenameAction::Copy) {
        // Written now, made durable and named with the rest of its group.
        auto staged = file_ops::StagedCopy::write(*source, step.target);
        if (auto* error = std::get_if<file_ops::FileOpError>(&staged)) {
            document.record = failure_record(document.index, step.record.original_name, error->message);
            return;
        }
        document.step = step;
        document.copy.emplace(std::move(std::get<file_ops::StagedCopy>(staged)));
        return;
    }

    // A rename or a move changes the disk at once: what waits goes first, so the disk and the
    // records keep the list's order.
    land_group();
    announce(document);
    if (m_journal_failure) {
        document.record = failure_record(document.index, step.record.original_name, m_journal_failure->message);
        return;
    }
    FileFingerprint landed;
    const file_ops::BeforeChange before_change = [&](const FileFingerprint& at_target) {
        landed = at_target;
        return announce_change(step, at_target);
    };
    for (int lost = 0;; ++lost) {
        std::optional<file_ops::FileOpError> error;
        if (step.action == RenameAction::RenameInPlace) {
            error = before_change(file_ops::fingerprint_of(*source));
            if (!error)
                error = file_ops::rename_checked(*source, step.target);
        } else {
            error = file_ops::move_no_replace(*source, step.target, before_change);
        }
        if (!error)
            break;
        if (file_ops::is_name_taken(*error) && !m_journal_failure && lost < MAX_LOST_NAMES && take_next_name(step))
            continue;
        document.record = failure_record(document.index, step.record.original_name, error->message);
        return;
    }
    document.record = step.record;
    // The document's old name is free again for the numbered names of later documents.
    names.freed(step.source);
    change_made(step, landed);
}

bool RenameThread::take_next_name(PlannedStep& step)
{
    const QString next
        = names.first_free_numbered(output_dir, step.base_name, step.extension, name_limit, step.kept_name);
    if (next.isEmpty())
        return false;
    step.target = next;
    step.record.new_name = path_rules::file_name(next);
    return true;
}

void RenameThread::land_group()
{
    if (group.empty())
        return;
    std::vector<file_ops::StagedCopy*> copies;
    for (Waiting& document : group) {
        if (document.copy)
            copies.push_back(&*document.copy);
    }
    std::optional<file_ops::FileOpError> not_durable;
    if (!copies.empty())
        not_durable = file_ops::make_durable(copies);
    // Every copy's step goes into the journal with one write and one flush for the group, before
    // any lands.
    if (m_journal && !m_journal_failure && !copies.empty()) {
        std::vector<JournalStep> steps;
        steps.reserve(copies.size());
        for (Waiting& document : group) {
            if (document.copy)
                steps.push_back(journal_entry(*document.step, document.copy->fingerprint()));
        }
        if (auto error = m_journal->intend(steps))
            journal_failed(*error);
        if (!m_journal_failure) {
            if (auto error = m_journal->sync())
                journal_failed(*error);
        }
    }
    std::vector<int> landed; // their completions, written together once the group has landed
    for (Waiting& document : group) {
        if (document.copy) {
            std::optional<file_ops::FileOpError> error;
            if (not_durable) {
                // The group's flush failed on one copy: each is flushed on its own again, so the
                // others still land and the one at fault fails with its own paths.
                std::vector<file_ops::StagedCopy*> alone {&*document.copy};
                error = file_ops::make_durable(alone);
            }
            if (!error)
                error = land_copy(document);
            if (error) {
                document.record = failure_record(document.index, document.record.original_name, error->message);
            } else {
                announce(document);
                change_made(*document.step, document.copy->fingerprint(), &landed);
            }
            document.copy.reset(); // a copy that did not land takes its temporary with it
        }
        send(document);
    }
    if (m_journal && !m_journal_failure) {
        if (auto error = m_journal->complete(landed))
            journal_failed(*error);
    }
    group.clear();
    reserved_targets.clear();
}

std::optional<file_ops::FileOpError> RenameThread::land_copy(Waiting& document)
{
    PlannedStep& step = *document.step;
    file_ops::StagedCopy& copy = *document.copy;
    for (int lost = 0;; ++lost) {
        if (m_journal_failure)
            return m_journal_failure;
        // The first name was announced with the group; another one is announced on its own.
        if (lost > 0) {
            if (auto error = announce_change(step, copy.fingerprint()))
                return error;
        }
        std::optional<file_ops::FileOpError> error = copy.land();
        if (!error) {
            document.record = step.record;
            return std::nullopt;
        }
        // Reserved names of the group stay taken for the next try.
        if (!file_ops::is_name_taken(*error) || lost >= MAX_LOST_NAMES || !copy.can_land_elsewhere()
            || !take_next_name(step))
            return error;
        copy.retarget(step.target);
        reserved_targets.insert(step.target);
    }
}

void RenameThread::announce(Waiting& document)
{
    if (document.announced)
        return;
    emit progress_update(document.index, file_list.size(), document.name);
    document.announced = true;
}

void RenameThread::send(Waiting& document)
{
    announce(document);
    const RenameResult& record = document.record;
    if (record.success)
        ++success_count;
    else if (record.status == rename_status::FAILED)
        ++fail_count;
    else
        ++skip_count;
    results.append(record);
    emit item_completed(record);
}

JournalStep RenameThread::journal_entry(const PlannedStep& step, const FileFingerprint& after) const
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
    // A copy is removed on undo only if it is still this file with these bytes: taken while it was written.
    entry.after = after;
    return entry;
}

std::optional<file_ops::FileOpError> RenameThread::announce_change(const PlannedStep& step,
                                                                   const FileFingerprint& after)
{
    if (!m_journal)
        return std::nullopt;
    if (m_journal_failure)
        return m_journal_failure;
    if (auto error = m_journal->intend(journal_entry(step, after)))
        return journal_failed(*error);
    if (auto error = m_journal->sync())
        return journal_failed(*error);
    return std::nullopt;
}

void RenameThread::change_made(const PlannedStep& step, const FileFingerprint& after, std::vector<int>* completions)
{
    // The change is made and its record says so; undo finds it on disk even without this line.
    if (completions) {
        completions->push_back(step.record.index);
    } else if (m_journal && !m_journal_failure) {
        if (auto error = m_journal->complete(step.record.index))
            journal_failed(*error);
    }
    emit journal_step(journal_entry(step, after));
}

std::optional<file_ops::FileOpError> RenameThread::journal_failed(const file_ops::FileOpError& error)
{
    // Nothing more is changed once a change could go unrecorded.
    m_journal_failure = error;
    m_journal_failure->message = QStringLiteral("无法写入撤销日志，运行已停止: ") + error.message;
    stop_requested = true;
    return m_journal_failure;
}
