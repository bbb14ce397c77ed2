#include "worker/rename_plan.h"

#include "reader/file_reader.h"
#include "reader/path_rules.h"

#include <QFileInfo>

#include <optional>

namespace {

QString
probe_free_path(const QString& output_dir, const QString& base_name, const QString& file_ext, const PathProbe& probe)
{
    for (qint64 counter = 1;; ++counter) {
        // Concatenated, not formatted: a "%1" in the line must stay as it is.
        const QString candidate
            = path_rules::join(output_dir, base_name + QLatin1Char('_') + QString::number(counter) + file_ext);
        if (!probe.exists(candidate))
            return candidate;
    }
}

} // namespace

bool DiskProbe::exists(const QString& path) const
{
    // A path with a NUL names nothing; the file operation then refuses it with a message.
    if (path.contains(QChar(u'\0')))
        return false;
    return QFileInfo::exists(path);
}

PlannedStep
plan_step(int index, const QString& path, const QString& output_dir, TransferMode mode, const PathProbe& probe)
{
    const QString current_name = path_rules::file_name(path);
    const QString file_ext = path_rules::extension(current_name);

    PlannedStep step;
    step.source = path;
    RenameResult& record = step.record;
    record.index = index;
    record.original_name = current_name;

    const std::optional<QString> first_line = FileReader::read_first_line(path);
    if (!first_line) {
        record.status = rename_status::SKIPPED;
        record.first_line = QStringLiteral("（空）");
        record.new_name = current_name;
        record.reason = QStringLiteral("首行为空或无法读取");
        return step;
    }

    QString new_name = FileReader::sanitize_filename(*first_line) + file_ext;
    QString new_path = path_rules::join(output_dir, new_name);
    step.plain_target = new_path;

    if (path == new_path) {
        record.status = rename_status::SKIPPED;
        record.first_line = *first_line;
        record.new_name = new_name;
        record.reason = QStringLiteral("文件名已相同");
        return step;
    }

    if (probe.exists(new_path)) {
        new_path = probe_free_path(output_dir, path_rules::base_name(new_name), file_ext, probe);
        new_name = path_rules::file_name(new_path);
    }

    if (path_rules::directory(path) == output_dir)
        step.action = RenameAction::RenameInPlace;
    else
        step.action = mode == TransferMode::Move ? RenameAction::Move : RenameAction::Copy;
    step.target = new_path;

    record.status = rename_status::SUCCESS;
    record.first_line = *first_line;
    record.new_name = new_name;
    record.reason.clear();
    record.success = true;
    return step;
}

RenameResult failure_record(int index, const QString& name, const QString& reason)
{
    RenameResult record;
    record.index = index;
    record.original_name = name;
    record.status = rename_status::FAILED;
    record.first_line = QStringLiteral("无法读取");
    record.new_name = name;
    record.reason = reason;
    record.success = false;
    return record;
}
