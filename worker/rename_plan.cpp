#include "worker/rename_plan.h"

#include "base/path_rules.h"
#include "base/unicode_text.h"
#include "parser/parser_pool.h"
#include "parser/parser_process.h"
#include "reader/file_reader.h"
#include "reader/formats.h"
#include "reader/ocr/ocr_session.h"
#include "reader/title_finder.h"
#include "worker/file_ops.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <variant>

namespace {

// A record keeps this much of a line, so a paragraph of megabytes does not land whole in the report.
constexpr int MAX_RECORDED_LINE = 1000;

QString recorded_line(const QString& line)
{
    if (unicode_text::code_point_count(line) <= MAX_RECORDED_LINE)
        return line;
    return unicode_text::left_code_points(line, MAX_RECORDED_LINE) + QChar(0x2026);
}

struct LineRead
{
    std::optional<FirstLine> line;
    std::optional<QString> failure; // the parser process could not read the document
    bool through_handle = false; // read from the open document itself, not from its path
    QStringList said; // what the reader said about it
    std::optional<title_finder::Found> title {}; // in the title mode: what the finder chose, and the rest
    QString why {}; // without a line: why, in a few words, when the reader told
};

// In the title mode: what the document offers as its title, read where its format is read (in
// the parser process for documents parsed apart), weighed by the title finder.
LineRead read_title(const regular_file::Handle& source, const LineSource& lines, int index)
{
    const QString& path = source.path();
    // The content decides the reader, whatever the extension says.
    const std::optional<formats::Kind> kind = formats::reading_kind(source);
    const bool ocr = lines.ocr && kind && formats::takes_ocr(*kind);
    TitleCandidates candidates;
    QStringList said;
    QString why;
    if ((lines.parser || lines.pool) && kind && formats::is_parsed_apart(*kind)) {
        ParserProcess::CandidatesOutcome outcome = lines.pool
            ? lines.pool->take(index - 1, {path, true, ocr}, source.identity()).candidates
            : lines.parser->read_title_candidates(path, lines.give_up, ocr);
        if (outcome.failure)
            return {std::nullopt, outcome.failure->message, false, outcome.said};
        candidates = std::move(outcome.candidates);
        said = std::move(outcome.said);
        why = std::move(outcome.why);
    } else {
        // A text is read through the handle held, as its first line is.
        TitleRead read = kind && formats::is_read_through_handle(*kind)
            ? FileReader::read_title(source)
            : FileReader::read_title(path, ocr ? lines.ocr : nullptr);
        candidates = std::move(read.candidates);
        said = std::move(read.said);
        why = std::move(read.why);
    }
    title_finder::Found found = title_finder::find_title(candidates);
    if (!found.chosen) {
        LineRead none {std::nullopt, std::nullopt, false, said};
        none.why = why;
        return none;
    }
    if (found.fell_back) {
        // Nothing reads as a title (a letter, a memo, a list): no name a person filing it would
        // give. Its first line is still offered, for the person to take.
        LineRead none {std::nullopt, std::nullopt, false, said};
        none.why = QStringLiteral("没有像标题的文字");
        title_finder::Found offered;
        offered.alternatives = found.alternatives;
        offered.alternatives.prepend(found.chosen.value_or(title_finder::Choice {}));
        none.title = std::move(offered);
        return none;
    }
    LineRead read {FirstLine {found.chosen->title, candidates.recognised_by_ocr}, std::nullopt, false, said};
    read.title = std::move(found);
    return read;
}

LineRead read_first_line(const regular_file::Handle& source, const LineSource& lines, int index)
{
    const QString& path = source.path();
    const std::optional<formats::Kind> kind = formats::reading_kind(source);
    if ((lines.parser || lines.pool) && kind && formats::is_parsed_apart(*kind)) {
        // OCR too is third-party parsing: it runs in the parser process, within the same budget.
        const bool ocr = lines.ocr != nullptr;
        ParserProcess::Outcome outcome = lines.pool
            ? lines.pool->take(index - 1, {path, false, ocr}, source.identity()).line
            : lines.parser->read_first_line(path, lines.give_up, ocr);
        if (outcome.failure)
            return {std::nullopt, outcome.failure->message, false, outcome.said};
        if (outcome.line)
            return {FirstLine {*outcome.line, outcome.recognised_by_ocr}, std::nullopt, false, outcome.said};
        return {std::nullopt, std::nullopt, false, outcome.said, std::nullopt, outcome.why};
    }
    if (lines.ocr && kind && formats::takes_ocr(*kind)) {
        ReadOutcome read = FileReader::read_with_ocr(path, *lines.ocr);
        return {read.line, std::nullopt, false, read.said, std::nullopt, read.why};
    }
    const bool through_handle = kind && formats::is_read_through_handle(*kind);
    ReadOutcome read = FileReader::read(source);
    return {read.line, std::nullopt, read.line && through_handle, read.said, std::nullopt, read.why};
}

// Long enough for any number the probe tries.
const QString LONGEST_NUMBER_SUFFIX = QStringLiteral("_100000");

} // namespace

std::optional<ParserPool::Request> parser_request(const QString& path, const LineSource& lines)
{
    if (lines.names && lines.names->contains(path))
        return std::nullopt;
    const std::optional<formats::Kind> kind = formats::kind_of_name(path);
    if (!kind || !formats::is_parsed_apart(*kind))
        return std::nullopt;
    if (!lines.read_online_only && regular_file::is_online_only(path))
        return std::nullopt; // skipped unread
    // As read_title and read_first_line ask it.
    if (lines.title == TitleMode::Smart)
        return ParserPool::Request {path, true, lines.ocr && formats::takes_ocr(*kind)};
    return ParserPool::Request {path, false, lines.ocr != nullptr};
}

QString cleaned_title(const QString& line, const NameStyle& style)
{
    return style.full_width ? FileReader::sanitize_filename_full_width(line) : FileReader::sanitize_filename(line);
}

FormedName form_name(const NameStyle& style,
                     const NameFields& fields,
                     const QString& extension,
                     const name_fitting::NameLimit& limit)
{
    const QString title_field = QStringLiteral("{标题}");
    const QList<std::pair<QString, QString>> values {
        {title_field, fields.title},
        {QStringLiteral("{原文件名}"), fields.original_name},
        {QStringLiteral("{日期}"), fields.date},
        {QStringLiteral("{序号}"), QString::number(fields.position)},
    };
    const QString& pattern = style.pattern;
    QString whole;
    int title_start = -1; // where the last title stands in `whole`
    int title_end = -1;
    for (int i = 0; i < pattern.size();) {
        bool matched = false;
        if (pattern.at(i) == QLatin1Char('{')) {
            for (const auto& [field, value] : values) {
                if (QStringView(pattern).mid(i).startsWith(field)) {
                    whole += value;
                    if (field == title_field) {
                        title_start = whole.size() - value.size();
                        title_end = whole.size();
                    }
                    i += field.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            whole += pattern.at(i++);
    }
    // Character for character, so the title's place still holds.
    whole = FileReader::replace_forbidden(whole, style.full_width);
    int end = whole.size();
    while (end > 0 && unicode_text::is_whitespace(whole.at(end - 1).unicode()))
        --end;
    // What the title itself holds stays: its 200 code points may end in a space, as they always could.
    if (title_end > title_start && end < title_end)
        end = title_end;
    const QString stripped = name_fitting::without_leading_dots(whole.left(end));
    const int from = end - stripped.size();
    const int split
        = title_end < 0 ? stripped.size() : std::clamp(title_end - from, 0, static_cast<int>(stripped.size()));
    FormedName formed {stripped.left(split), stripped.mid(split)};
    if (!formed.kept.isEmpty()
        && name_fitting::name_length(formed.kept + LONGEST_NUMBER_SUFFIX + extension, limit) > limit.max_length / 2) {
        formed.base += formed.kept;
        formed.kept.clear();
    }
    return formed;
}

bool DiskProbe::exists(const QString& path) const
{
    return file_ops::name_taken(path);
}

QString PathProbe::first_free_numbered(const QString& dir,
                                       const QString& base,
                                       const QString& extension,
                                       const name_fitting::NameLimit& limit,
                                       const QString& kept) const
{
    const QString sequence = dir + QChar(u'\0') + base + QChar(u'\0') + kept + QChar(u'\0') + extension;
    const Digest sequence_digest = digest(sequence);
    qint64& next = m_next_number[sequence_digest];
    // Bounded: a file system that cuts long names short (seen on shares and under Wine) makes every
    // candidate name the same file, and the search would never end.
    for (qint64 counter = std::max<qint64>(next, 1); counter <= MAX_NUMBERED_CANDIDATES; ++counter) {
        // Concatenated, not formatted: a "%1" in the line must stay as it is.
        const QString suffix = kept + QLatin1Char('_') + QString::number(counter);
        const QString candidate = path_rules::join(dir, name_fitting::fit_file_name(base, suffix, extension, limit));
        if (!exists(candidate)) {
            // Not past it: the caller may not take it after all.
            next = counter;
            return candidate;
        }
        m_passed_over.insert(digest(candidate), Numbered {sequence_digest, counter});
    }
    next = MAX_NUMBERED_CANDIDATES + 1;
    return {};
}

void PathProbe::freed(const QString& path)
{
    const auto passed = m_passed_over.find(digest(path));
    if (passed == m_passed_over.end())
        return;
    qint64& next = m_next_number[passed->sequence];
    next = std::min(next, passed->number);
    m_passed_over.erase(passed);
}

PathProbe::Digest PathProbe::digest(const QString& text)
{
    Digest digest = std::hash<std::u16string_view> {}(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    if constexpr (sizeof(size_t) < sizeof(Digest))
        digest = (digest << 32) ^ qHash(text, 0x9e3779b9U);
    return digest;
}

void PathProbe::forget_searches()
{
    m_next_number = {};
    m_passed_over = {};
}

PlannedStep plan_step(int index,
                      const QString& path,
                      const QString& output_dir,
                      TransferMode mode,
                      const name_fitting::NameLimit& limit,
                      const PathProbe& probe,
                      std::optional<regular_file::Handle>* opened,
                      const LineSource& lines)
{
    const QString current_name = path_rules::file_name(path);
    const QString file_ext = path_rules::extension(current_name);

    PlannedStep step;
    step.source = path;
    RenameResult& record = step.record;
    record.index = index;
    record.original_name = current_name;
    // `detail`: what the reader or the system said about it, beside the fixed reason.
    auto no_line = [&](const QString& detail) {
        record.status = rename_status::SKIPPED;
        record.first_line = QStringLiteral("（空）");
        record.new_name = current_name;
        record.reason = QStringLiteral("首行为空或无法读取");
        record.detail = detail;
        return step;
    };
    auto failed = [&](const QString& reason) {
        step.record = failure_record(index, current_name, reason);
        return step;
    };

    // Opening or reading a cloud placeholder downloads it: a folder of them would all come down.
    if (!lines.read_online_only && regular_file::is_online_only(path))
        return no_line(QStringLiteral("云端文件，尚未下载到本机"));

    // The document stays open from here to its copy: the file checked is the file copied.
    std::variant<regular_file::Handle, regular_file::OpenFailure> open_result = regular_file::Handle::open(path);
    if (const auto* failure = std::get_if<regular_file::OpenFailure>(&open_result)) {
        if (failure->kind == regular_file::OpenFailure::Kind::Missing)
            return no_line(failure->message);
        return failed(failure->message);
    }
    regular_file::Handle& source = std::get<regular_file::Handle>(open_result);

    // A name the person gave takes the line's place and needs no reader; the document was opened
    // all the same, so a special file still fails.
    const QString* given_name = nullptr;
    if (lines.names) {
        const auto given = lines.names->constFind(path);
        if (given != lines.names->cend())
            given_name = &given.value();
    }
    LineRead read;
    if (given_name)
        read.line = FirstLine {*given_name, false};
    else
        read = lines.title == TitleMode::Smart ? read_title(source, lines, index)
                                               : read_first_line(source, lines, index);
    record.name_set_by_user = given_name != nullptr;
    if (read.failure)
        return failed(*read.failure);
    if (!read.line) {
        // The detail says why first, then what the reader said. The specified reason stays as it
        // is in the first-line mode; the title mode says why after it.
        QStringList detail = read.said;
        if (!read.why.isEmpty())
            detail.prepend(read.why);
        PlannedStep skipped = no_line(detail.join(QLatin1Char('\n')));
        if (lines.title == TitleMode::Smart && !read.why.isEmpty())
            skipped.record.reason = QStringLiteral("首行为空或无法读取：") + read.why;
        if (read.title)
            skipped.record.title_alternatives = read.title->alternatives;
        return skipped;
    }
    const std::optional<QString> first_line = read.line->text;
    record.first_line_by_ocr = read.line->recognised_by_ocr;
    if (read.title) {
        record.title_source = read.title->chosen->source;
        record.title_alternatives = read.title->alternatives;
    }
    // The readers open the path afresh; a line read from another file must not name this one. A
    // line read through the handle came from the file that is copied, and the copy itself fails
    // if that file changed since it was opened.
    // However the two are written ("out", "out/", "./out", a link to it): the same folder renames in place.
    const bool in_output_dir = file_ops::same_directory(path_rules::directory(path), output_dir);
    const bool copied_from_handle = read.through_handle && mode == TransferMode::Copy && !in_output_dir;
    if (!copied_from_handle) {
        if (const std::optional<QString> changed = source.changed_since_open())
            return failed(*changed);
    }

    NameFields fields;
    fields.title = cleaned_title(*first_line, lines.style);
    fields.original_name = path_rules::base_name(current_name);
    fields.date = source.modification_time().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    fields.position = index;
    const FormedName formed = form_name(lines.style, fields, file_ext, limit);
    // A name that shows nothing (dots, zero-width characters) is no name at all.
    if (!unicode_text::has_visible_character(formed.base + formed.kept))
        return no_line(QStringLiteral("首行没有可显示的字符: '%1'").arg(recorded_line(*first_line)));
    QString new_name = name_fitting::fit_file_name(formed.base, formed.kept, file_ext, limit);
    QString new_path = path_rules::join(output_dir, new_name);
    if (regular_file::is_unencodable(new_name))
        return failed(QStringLiteral("新文件名含有无法用系统文件名编码表示的字符: '%1'").arg(shown(new_name)));
    step.plain_target = new_path;

    if (path_rules::same_path(path, new_path) || (in_output_dir && new_name == current_name)) {
        record.status = rename_status::SKIPPED;
        record.first_line = recorded_line(*first_line);
        record.new_name = new_name;
        record.reason = QStringLiteral("文件名已相同");
        if (record.first_line_by_ocr)
            record.reason += QStringLiteral("；") + OCR_REASON;
        return step;
    }

    // Windows compares names without regard to case: a name that differs from the document's own
    // only in letter case is its own, and the document is renamed to that case, not numbered.
    const bool own_name_recased = in_output_dir && regular_file::is_own_name_in_other_case(source, new_path);
    if (!own_name_recased && probe.exists(new_path)) {
        new_path = probe.first_free_numbered(output_dir, formed.base, file_ext, limit, formed.kept);
        if (new_path.isEmpty())
            return failed(QStringLiteral("找不到未被占用的文件名（已试到 _%1）: '%2'")
                              .arg(PathProbe::MAX_NUMBERED_CANDIDATES)
                              .arg(path_rules::join(output_dir, new_name)));
        new_name = path_rules::file_name(new_path);
    }

    step.base_name = formed.base;
    step.kept_name = formed.kept;
    step.extension = file_ext;
    if (in_output_dir)
        step.action = RenameAction::RenameInPlace;
    else
        step.action = mode == TransferMode::Move ? RenameAction::Move : RenameAction::Copy;
    step.target = new_path;

    record.status = rename_status::SUCCESS;
    record.first_line = recorded_line(*first_line);
    record.new_name = new_name;
    record.reason = record.first_line_by_ocr ? OCR_REASON : QString();
    record.success = true;
    if (opened)
        opened->emplace(std::move(source));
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
