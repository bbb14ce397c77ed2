#include "worker/rename_thread.h"

#include "reader/file_reader.h"
#include "reader/ocr/ocr_session.h"
#include "worker/file_ops.h"
#include "reader/path_rules.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <exception>

namespace {

bool exists(const QString& path)
{
    // A path with a NUL names nothing; the file operation then refuses it with a message.
    if (path.contains(QChar(u'\0')))
        return false;
    return QFileInfo::exists(path);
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

std::optional<FirstLine> read_first_line(const QString& path, ocr::OcrSession* ocr)
{
    if (ocr)
        return FileReader::read_first_line_with_ocr(path, *ocr);
    if (std::optional<QString> line = FileReader::read_first_line(path))
        return FirstLine {*line, false};
    return std::nullopt;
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
    std::optional<ocr::OcrSession> ocr;
    if (ocr_enabled)
        ocr_session = &ocr.emplace();
    // The models are freed when the batch ends, whichever way it ends.
    const auto forget_ocr = qScopeGuard([this] { ocr_session = nullptr; });
    const int total = file_list.size();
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

    const std::optional<FirstLine> read = read_first_line(path, ocr_session);
    const std::optional<QString> first_line = read ? std::optional<QString>(read->text) : std::nullopt;
    record.first_line_by_ocr = read && read->recognised_by_ocr;
    if (!first_line) {
        record.status = rename_status::SKIPPED;
        record.first_line = QStringLiteral("（空）");
        record.new_name = current_name;
        record.reason = QStringLiteral("首行为空或无法读取");
        return record;
    }

    QString new_name = FileReader::sanitize_filename(*first_line) + file_ext;
    QString new_path = path_rules::join(output_dir, new_name);

    if (path == new_path) {
        record.status = rename_status::SKIPPED;
        record.first_line = *first_line;
        record.new_name = new_name;
        record.reason = QStringLiteral("文件名已相同");
        if (record.first_line_by_ocr)
            record.reason += QStringLiteral("；") + OCR_REASON;
        return record;
    }

    if (exists(new_path)) {
        new_path = probe_free_path(path_rules::base_name(new_name), file_ext);
        new_name = path_rules::file_name(new_path);
    }

    const bool in_place = path_rules::directory(path) == output_dir;
    const auto error
        = in_place ? file_ops::rename_no_replace(path, new_path) : file_ops::copy_no_replace(path, new_path);
    if (error)
        return failure_record(index, current_name, error->message);

    record.status = rename_status::SUCCESS;
    record.first_line = *first_line;
    record.new_name = new_name;
    record.reason = record.first_line_by_ocr ? OCR_REASON : QString();
    record.success = true;
    return record;
}

QString RenameThread::probe_free_path(const QString& base_name, const QString& file_ext) const
{
    for (qint64 counter = 1;; ++counter) {
        // Concatenated, not formatted: a "%1" in the line must stay as it is.
        const QString candidate
            = path_rules::join(output_dir, base_name + QLatin1Char('_') + QString::number(counter) + file_ext);
        if (!exists(candidate))
            return candidate;
    }
}

// Compiled here rather than in the folder library's generated bundle, which not every CMake
// generator carries into the combined static library.
#include "moc_rename_thread.cpp"
