#include "worker/batch_preview.h"

#include "base/diagnostics.h"
#include "base/path_rules.h"
#include "parser/parser_process.h"
#include "reader/ocr/ocr_session.h"
#include "worker/file_fingerprint.h"
#include "worker/file_ops.h"

#include <QFileInfo>

#include <exception>

bool SimulatedDisk::exists(const QString& path) const
{
    if (m_claimed.contains(path))
        return true;
    if (m_freed.contains(path))
        return false;
    if (!file_ops::name_taken(path))
        return false;
    m_taken_on_disk.append(path_rules::file_name(path));
    return true;
}

QStringList SimulatedDisk::take_taken_on_disk()
{
    QStringList taken;
    taken.swap(m_taken_on_disk);
    return taken;
}

void SimulatedDisk::apply(const PlannedStep& step)
{
    if (step.action == RenameAction::None)
        return;
    m_freed.remove(step.target);
    m_claimed.insert(step.target);
    if (step.action == RenameAction::RenameInPlace || step.action == RenameAction::Move) {
        m_claimed.remove(step.source);
        m_freed.insert(step.source);
        freed(step.source);
    }
}

BatchPreview::BatchPreview(
    const QStringList& file_list, const QString& output_dir, TransferMode mode, bool ocr, TitleMode title)
    : m_file_list(file_list)
    , m_output_dir(output_dir)
    , m_mode(mode)
    , m_limit(name_fitting::name_limit_for(output_dir))
    , m_output_dir_exists(QFileInfo(output_dir).isDir())
    , m_ocr(ocr ? std::make_unique<ocr::OcrSession>() : nullptr)
{
    m_lines.title = title;
    m_lines.names = &m_names;
    m_lines.ocr = m_ocr.get();
}

BatchPreview::~BatchPreview() = default;

void BatchPreview::read_with(int jobs, std::function<bool()> give_up)
{
    read_with(jobs, std::move(give_up), ParserProcess::default_program(), {}, parse_protocol::Limits {});
}

void BatchPreview::read_with(int jobs,
                             std::function<bool()> give_up,
                             const QString& program,
                             const QStringList& arguments,
                             const parse_protocol::Limits& limits)
{
    m_lines.give_up = give_up;
    if (jobs > 1) {
        std::vector<std::optional<ParserPool::Request>> requests;
        requests.reserve(size_t(m_file_list.size()));
        for (const QString& path : m_file_list)
            requests.push_back(parser_request(path, m_lines));
        m_pool
            = std::make_unique<ParserPool>(std::move(requests), jobs, program, arguments, limits, std::move(give_up));
        m_lines.pool = m_pool.get();
    } else {
        m_parser = std::make_unique<ParserProcess>(program, arguments, limits);
        m_lines.parser = m_parser.get();
    }
}

Prediction BatchPreview::next()
{
    const int index = m_next + 1;
    const QString& path = m_file_list.at(m_next++);
    m_disk.take_taken_on_disk(); // what an earlier document's probe asked is not this one's
    Prediction prediction;
    PlannedStep& step = prediction.step;
    // What the readers say reaches the record's detail, never standard output or the run's log.
    const DiagnosticCapture quiet(DiagnosticCapture::Reach::KeptHere);
    try {
        m_lines.ocr = m_ocr.get();
        step = plan_step(index, path, m_output_dir, m_mode, m_limit, m_disk, nullptr, m_lines);
    } catch (const std::exception& error) {
        step = PlannedStep();
        step.source = path;
        step.record = failure_record(index, path_rules::file_name(path), QString::fromLocal8Bit(error.what()));
        return prediction;
    }
    // The one failure a run is sure to meet: nowhere to copy or move to.
    if (step.action != RenameAction::None && step.action != RenameAction::RenameInPlace && !m_output_dir_exists) {
        step.record
            = failure_record(index, step.record.original_name, QStringLiteral("输出目录不存在: ") + m_output_dir);
        step.action = RenameAction::None;
        step.target.clear();
        return prediction;
    }
    // The names on the disk as it is that the probe passed over for this name, this time or for an
    // earlier document of the same name (a later search starts where the last one stopped).
    // Only names that had some are kept, by digest: a name shared by two digests only costs a
    // comparison of contents more.
    const PathProbe::Digest plain_target = PathProbe::digest(step.plain_target);
    const QStringList taken_now = m_disk.take_taken_on_disk();
    auto passed_over = m_taken_on_disk.find(plain_target);
    if (!taken_now.isEmpty()) {
        if (passed_over == m_taken_on_disk.end())
            passed_over = m_taken_on_disk.insert(plain_target, taken_now);
        else
            *passed_over += taken_now;
    }
    if (step.action != RenameAction::None && step.target != step.plain_target && passed_over != m_taken_on_disk.end()) {
        const QString source_itself = QFileInfo(path).canonicalFilePath();
        for (const QString& taken : *passed_over) {
            const QString taken_path = path_rules::join(m_output_dir, taken);
            if (QFileInfo(taken_path).canonicalFilePath() != source_itself && same_contents(path, taken_path)) {
                prediction.duplicate = true;
                prediction.duplicate_of = taken;
                break;
            }
        }
    }
    m_disk.apply(step);
    return prediction;
}
