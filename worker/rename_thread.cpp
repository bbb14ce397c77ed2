#include "worker/rename_thread.h"

#include "reader/file_reader.h"
#include "reader/path_rules.h"
#include "reader/unicode_text.h"
#include "worker/file_ops.h"

#include <QFileInfo>

#include <exception>

namespace {

bool exists(const QString& path)
{
    // A path with a NUL names nothing; the file operation then refuses it with a message.
    if (path.contains(QChar(u'\0')))
        return false;
    return QFileInfo::exists(path);
}

// A record keeps this much of a line, so a paragraph of megabytes does not land whole in the report.
constexpr int MAX_RECORDED_LINE = 1000;

QString recorded_line(const QString& line)
{
    if (unicode_text::code_point_count(line) <= MAX_RECORDED_LINE)
        return line;
    return unicode_text::left_code_points(line, MAX_RECORDED_LINE) + QChar(0x2026);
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

} // namespace

RenameThread::RenameThread(const QStringList& files, const QString& directory, QObject* parent)
    : QThread(parent)
    , file_list(files)
    , output_dir(directory)
{
    register_rename_meta_types();
}

void RenameThread::run()
{
    const int total = file_list.size();
    name_limit = name_fitting::name_limit_for(output_dir);
    for (int i = 0; i < total; ++i) {
        // Stopping is only ever asked for when the window closes; it never cuts a document short.
        if (isInterruptionRequested())
            return;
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
    const QString current_name = path_rules::file_name(path);
    const QString file_ext = path_rules::extension(current_name);

    RenameResult record;
    record.index = index;
    record.original_name = current_name;

    const std::optional<QString> first_line = FileReader::read_first_line(path);
    if (!first_line) {
        record.status = rename_status::SKIPPED;
        record.first_line = QStringLiteral("（空）");
        record.new_name = current_name;
        record.reason = QStringLiteral("首行为空或无法读取");
        return record;
    }

    const QString cleaned = FileReader::sanitize_filename(*first_line);
    QString new_name = name_fitting::fit_file_name(cleaned, QString(), file_ext, name_limit);
    QString new_path = path_rules::join(output_dir, new_name);

    if (path == new_path) {
        record.status = rename_status::SKIPPED;
        record.first_line = recorded_line(*first_line);
        record.new_name = new_name;
        record.reason = QStringLiteral("文件名已相同");
        return record;
    }

    if (exists(new_path)) {
        new_path = probe_free_path(cleaned, file_ext);
        new_name = path_rules::file_name(new_path);
    }

    const bool in_place = path_rules::directory(path) == output_dir;
    const auto error
        = in_place ? file_ops::rename_no_replace(path, new_path) : file_ops::copy_no_replace(path, new_path);
    if (error)
        return failure_record(index, current_name, error->message);

    record.status = rename_status::SUCCESS;
    record.first_line = recorded_line(*first_line);
    record.new_name = new_name;
    record.reason.clear();
    record.success = true;
    return record;
}

QString RenameThread::probe_free_path(const QString& base_name, const QString& file_ext) const
{
    for (qint64 counter = 1;; ++counter) {
        // Concatenated, not formatted: a "%1" in the line must stay as it is.
        const QString suffix = QLatin1Char('_') + QString::number(counter);
        const QString candidate
            = path_rules::join(output_dir, name_fitting::fit_file_name(base_name, suffix, file_ext, name_limit));
        if (!exists(candidate))
            return candidate;
    }
}

// Compiled here rather than in the folder library's generated bundle, which not every CMake
// generator carries into the combined static library.
#include "moc_rename_thread.cpp"
