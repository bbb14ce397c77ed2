/*
 * Turns the changes of a run into lines of JSON, reads such lines back, and reverses the changes
 * on disk. load_journal checks the header, strips undo marks from the end, then folds step and
 * completion lines into a list where a step is either completed or only announced; steps whose
 * paths fail the checks go to a separate refused list. undo_steps walks a list backwards, opens
 * each target, compares it with the recorded fingerprint, and hands that same open file to the
 * call that removes, renames or moves it. Results come back as UndoOutcome values for count_undo
 * to tally. Nothing is remembered between calls, and the journal file itself is read and written
 * by the caller.
 */
#include "worker/undo_journal.h"

#include "base/path_rules.h"
#include "base/regular_file.h"
#include "worker/file_move.h"
#include "worker/file_ops.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString JOURNAL_MARK = QStringLiteral("corvanel-journal");
// parse_header accepts exactly this number, so a journal with another layout is refused as a whole
// rather than misread step by step.
constexpr int JOURNAL_FORMAT = 2;

// These words are the stored form: journal_line writes them and parse_journal_line compares
// against them, so changing one makes existing journals unreadable.
QString kind_word(JournalStep::Kind kind)
{
    switch (kind) {
    case JournalStep::Kind::Renamed:
        return QStringLiteral("renamed");
    case JournalStep::Kind::Copied:
        return QStringLiteral("copied");
    case JournalStep::Kind::Moved:
        return QStringLiteral("moved");
    }
    return {};
}

UndoOutcome left_alone(const JournalStep& step, const QString& reason)
{
    return {step, false, reason};
}

UndoOutcome undone(const JournalStep& step)
{
    return {step, true, QString()};
}

// Counts as undone because nothing is left to take back; the extra flag lets count_undo keep it
// apart from real reversals.
UndoOutcome never_made(const JournalStep& step)
{
    return {step, true, QString(), true};
}

// What stands at a step's target now, compared with what the step left there.
struct AtTarget
{
    // Changed means the identity matched, or none was recorded, but size, time or bytes differ.
    // Other also covers a target that exists but could not be opened. The callers depend on the
    // difference: after an unfinished step, Nothing and Other can mean the change never happened,
    // while Changed cannot.
    enum class State { Nothing, Other, Changed, Ours };
    State state = State::Nothing;
    std::optional<regular_file::Handle> file; // open while Ours: what undo acts on
    QByteArray sha256; // of the file there, when it was hashed
};

// Runs the cheap checks first: identity, then size and time, and the hash only when asked for,
// since that reads the whole file. All of them go through one open handle, which is passed on only
// if every check holds, so undo acts on the file that was examined and not on whatever the path
// names later.
AtTarget look_at_target(const JournalStep& step, bool with_hash)
{
    AtTarget at;
    std::variant<regular_file::Handle, regular_file::OpenFailure> opened = regular_file::Handle::open(step.to);
    if (const auto* failure = std::get_if<regular_file::OpenFailure>(&opened)) {
        at.state = failure->kind == regular_file::OpenFailure::Kind::Missing ? AtTarget::State::Nothing
                                                                             : AtTarget::State::Other;
        return at;
    }
    regular_file::Handle& file = std::get<regular_file::Handle>(opened);
    const regular_file::Identity& now = file.identity();
    // Steps of older runs kept in memory may lack an identity; their size, time and hash still tell.
    const bool identified = step.after.device != 0 || step.after.inode != 0;
    if (identified && (now.device != step.after.device || now.inode != step.after.inode)) {
        at.state = AtTarget::State::Other;
        return at;
    }
    if (now.size != step.after.size || file.modification_time().toMSecsSinceEpoch() != step.after.modified_ms) {
        at.state = AtTarget::State::Changed;
        return at;
    }
    if (with_hash) {
        const std::optional<QByteArray> hash = sha256_of(file);
        if (!hash) {
            at.state = AtTarget::State::Other;
            return at;
        }
        at.sha256 = *hash;
        // A step without a recorded hash skips this comparison, but the computed hash is still
        // returned, because undo_rename_or_move compares it with the file at the old place.
        if (!step.after.sha256.isEmpty() && at.sha256 != step.after.sha256) {
            at.state = AtTarget::State::Changed;
            return at;
        }
    }
    // The handle moves out of the local variant only here, so file is set exactly when the state
    // is Ours; callers dereference it on that basis.
    at.file.emplace(std::move(file));
    at.state = AtTarget::State::Ours;
    return at;
}

// The reasons a step is left alone, as the person reads them.
QString reason_for(AtTarget::State state)
{
    switch (state) {
    case AtTarget::State::Nothing:
        return QStringLiteral("文件已不在原处");
    case AtTarget::State::Other:
        return QStringLiteral("此位置现在是另一个文件，未动它");
    case AtTarget::State::Changed:
        return QStringLiteral("文件在处理后已被修改");
    // Callers ask for a reason only after ruling out Ours, so this case has no text.
    case AtTarget::State::Ours:
        break;
    }
    return {};
}

// Deletes the copy only when two matches hold: the target is what the step left, and the original
// still has the same bytes. The hash is needed for the second match, so it is requested even
// though it costs a full read.
UndoOutcome undo_copy(const JournalStep& step)
{
    AtTarget at = look_at_target(step, true);
    if (at.state != AtTarget::State::Ours) {
        // An unfinished copy that never landed left nothing of its own there.
        if (!step.completed && at.state != AtTarget::State::Changed)
            return never_made(step);
        return left_alone(step, reason_for(at.state));
    }
    // The original is hashed afresh instead of being assumed unchanged since the run, because
    // removing the copy cannot be reversed if the original has gone or been edited.
    const std::optional<FileFingerprint> original = take_fingerprint(step.from, true);
    if (!original)
        return left_alone(step, QStringLiteral("原文件已不存在，此副本可能是唯一的一份，已保留"));
    if (original->sha256 != at.sha256)
        return left_alone(step, QStringLiteral("原文件已被修改，此副本保存着复制时的内容，已保留"));
    if (auto error = file_ops::remove_checked(*at.file))
        return left_alone(step, error->message);
    return undone(step);
}

// A finished step simply goes back to its old name. An unfinished one has three possible endings:
// the old name is taken and the target is not ours, so it never happened; only the target exists,
// so it is moved back; or both exist, and the target is removed if the bytes agree.
UndoOutcome undo_rename_or_move(const JournalStep& step)
{
    const bool moved = step.kind == JournalStep::Kind::Moved;
    // A move across file systems that was cut short may have left the document in both places.
    const bool both_may_exist = moved && !step.completed;
    // Hashing is limited to unfinished moves, the one case below that compares contents; other
    // steps rely on identity, size and time.
    AtTarget at = look_at_target(step, both_may_exist);
    if (at.state != AtTarget::State::Ours) {
        // The old name must still be in use before the step is called never made. If it is free
        // too, the document is in neither place, and the step is reported as left alone.
        if (!step.completed && at.state != AtTarget::State::Changed && file_ops::name_taken(step.from))
            return never_made(step);
        return left_alone(step, reason_for(at.state));
    }
    // A change of letter case only: the old name is the document's own on Windows.
    if (file_ops::name_taken(step.from) && !regular_file::is_own_name_in_other_case(*at.file, step.from)) {
        // For a finished step, or any plain rename, a file at the old name is somebody else's and
        // blocks the undo. Only an interrupted move can have its own document there.
        if (both_may_exist) {
            const std::optional<FileFingerprint> original = take_fingerprint(step.from, true);
            if (original && original->sha256 == at.sha256) {
                if (auto error = file_ops::remove_checked(*at.file))
                    return left_alone(step, error->message);
                return undone(step);
            }
            // Reached both when the contents differ and when the file at the old place cannot be
            // fingerprinted: without proof of equal bytes, neither file is removed.
            return left_alone(step, QStringLiteral("原位置与新位置各有一个文件且内容不同，都已保留"));
        }
        return left_alone(step, QStringLiteral("原文件名已被占用"));
    }
    // Both refuse to replace what may appear at the old name in the meantime.
    const std::optional<file_ops::FileOpError> error
        = moved ? file_ops::move_no_replace(*at.file, step.from) : file_ops::rename_checked(*at.file, step.from);
    if (error)
        return left_alone(step, error->message);
    return undone(step);
}

UndoOutcome undo_one(const JournalStep& step)
{
    if (step.kind == JournalStep::Kind::Copied)
        return undo_copy(step);
    return undo_rename_or_move(step);
}

// Why a step read from a file is not to be trusted, or nothing: its paths must be absolute, plain
// (no "." or ".." parts) and inside the folders the run said it would change.
std::optional<QString> untrusted(const JournalStep& step, const JournalHeader& header)
{
    // Both ends are checked, because undo writes to `from` and removes or renames `to`.
    for (const QString& path : {step.from, step.to}) {
        if (!QDir::isAbsolutePath(path))
            return QStringLiteral("日志中的路径不是绝对路径，未处理: '%1'").arg(path);
        // Backslashes count as separators on every platform, so "C:\out\..\x" splits into "C:",
        // "out", "..", "x" and is refused just like its forward-slash form.
        QString parts = path;
        parts.replace(QLatin1Char('\\'), QLatin1Char('/'));
        for (const QString& part : parts.split(QLatin1Char('/'))) {
            if (part == QLatin1String(".") || part == QLatin1String(".."))
                return QStringLiteral("日志中的路径含有“.”或“..”，未处理: '%1'").arg(path);
        }
        // The folder must match a listed one, not merely lie beneath it: with only "/out" listed,
        // "/out/a.pdf" passes and "/out/sub/a.pdf" does not. A header without folders therefore
        // has every step refused.
        const QString dir = path_rules::directory(path);
        bool inside = false;
        for (const QString& folder : header.folders)
            inside = inside || path_rules::same_path(dir, folder);
        if (!inside)
            return QStringLiteral("日志中的路径不在本次运行涉及的文件夹内，未处理: '%1'").arg(path);
    }
    return std::nullopt;
}

// Only the mark and the format decide acceptance. Other fields that are missing come back empty,
// and a line that is not JSON yields an empty object, which fails the mark test.
std::optional<JournalHeader> parse_header(const QByteArray& line)
{
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    if (object.value(QStringLiteral("journal")).toString() != JOURNAL_MARK
        || object.value(QStringLiteral("format")).toInt() != JOURNAL_FORMAT)
        return std::nullopt;
    JournalHeader header;
    header.run_id = object.value(QStringLiteral("run_id")).toString();
    header.started = QDateTime::fromString(object.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
    header.version = object.value(QStringLiteral("version")).toString();
    header.output_dir = object.value(QStringLiteral("output_dir")).toString();
    for (const QJsonValue& folder : object.value(QStringLiteral("folders")).toArray())
        header.folders << folder.toString();
    return header;
}

} // namespace

void register_journal_meta_type()
{
    qRegisterMetaType<JournalStep>("JournalStep");
}

QString journal_path(const QString& path)
{
    // The result has no "." or ".." parts, which the path checks in load_journal would refuse. A
    // relative path is resolved against the current directory at the time of the call.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QByteArray header_line(const JournalHeader& header)
{
    QJsonObject object {
        {QStringLiteral("journal"), JOURNAL_MARK},
        {QStringLiteral("format"), JOURNAL_FORMAT},
        {QStringLiteral("run_id"), header.run_id},
        {QStringLiteral("started"), header.started.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("version"), header.version},
        {QStringLiteral("folders"), QJsonArray::fromStringList(header.folders)},
    };
    if (!header.output_dir.isEmpty())
        object.insert(QStringLiteral("output_dir"), header.output_dir);
    // Compact output has no line breaks, and JSON escapes any inside strings, so load_journal can
    // split the contents at each '\n'.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray undone_line(const QDateTime& when)
{
    return QJsonDocument(QJsonObject {{QStringLiteral("undone"), when.toUTC().toString(Qt::ISODateWithMs)}})
        .toJson(QJsonDocument::Compact);
}

// Whether the step was completed is not written here, since the line comes before the change; a
// later completion line with the same index supplies it.
QByteArray journal_line(const JournalStep& step)
{
    // Numbers kept as decimal text: a JSON number would lose the low digits of a large value.
    const QJsonObject object {
        {QStringLiteral("kind"), kind_word(step.kind)},
        {QStringLiteral("index"), step.index},
        {QStringLiteral("from"), step.from},
        {QStringLiteral("to"), step.to},
        {QStringLiteral("size"), QString::number(step.after.size)},
        {QStringLiteral("modified_ms"), QString::number(step.after.modified_ms)},
        {QStringLiteral("sha256"), QString::fromLatin1(step.after.sha256.toHex())},
        {QStringLiteral("device"), QString::number(step.after.device)},
        {QStringLiteral("inode"), QString::number(step.after.inode)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray completion_line(int index)
{
    return QJsonDocument(QJsonObject {{QStringLiteral("done"), index}}).toJson(QJsonDocument::Compact);
}

// Leaves completed at its default of true; load_journal resets it, as a step line alone proves
// only an announcement.
std::optional<JournalStep> parse_journal_line(const QByteArray& line)
{
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    JournalStep step;
    const QString kind = object.value(QStringLiteral("kind")).toString();
    if (kind == kind_word(JournalStep::Kind::Renamed))
        step.kind = JournalStep::Kind::Renamed;
    else if (kind == kind_word(JournalStep::Kind::Copied))
        step.kind = JournalStep::Kind::Copied;
    else if (kind == kind_word(JournalStep::Kind::Moved))
        step.kind = JournalStep::Kind::Moved;
    else
        return std::nullopt;
    step.index = object.value(QStringLiteral("index")).toInt();
    step.from = object.value(QStringLiteral("from")).toString();
    step.to = object.value(QStringLiteral("to")).toString();
    bool size_ok = false;
    bool time_ok = false;
    step.after.size = object.value(QStringLiteral("size")).toString().toLongLong(&size_ok);
    step.after.modified_ms = object.value(QStringLiteral("modified_ms")).toString().toLongLong(&time_ok);
    step.after.sha256 = QByteArray::fromHex(object.value(QStringLiteral("sha256")).toString().toLatin1());
    // A missing or unreadable device or inode becomes 0. If both are 0, look_at_target treats the
    // step as having no identity and goes by size and time, plus the hash if there is one.
    step.after.device = object.value(QStringLiteral("device")).toString().toULongLong();
    step.after.inode = object.value(QStringLiteral("inode")).toString().toULongLong();
    if (step.from.isEmpty() || step.to.isEmpty() || !size_ok || !time_ok)
        return std::nullopt;
    // A copy needs its full hash of 32 bytes, 64 hex digits. With an empty one, look_at_target
    // would skip comparing the target with what the run wrote.
    if (step.kind == JournalStep::Kind::Copied && step.after.sha256.size() != 32)
        return std::nullopt;
    return step;
}

std::variant<LoadedJournal, QString> load_journal(const QByteArray& contents)
{
    QList<QByteArray> lines = contents.split('\n');
    // The mark of an undo comes after everything the run wrote, a last line cut short included.
    QDateTime undone_at;
    // Works from the end, removing blank lines and undo marks until it meets anything else.
    // Because each mark found overwrites the last, the earliest of several trailing marks gives
    // the time.
    while (!lines.isEmpty()) {
        const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
        if (!lines.last().trimmed().isEmpty() && !last.contains(QStringLiteral("undone")))
            break;
        if (last.contains(QStringLiteral("undone")))
            undone_at = QDateTime::fromString(last.value(QStringLiteral("undone")).toString(), Qt::ISODateWithMs);
        lines.removeLast();
    }
    // The header is on disk before any change is made: a run killed before writing it changed nothing.
    if (lines.isEmpty())
        return LoadedJournal {};
    const std::optional<JournalHeader> header = parse_header(lines.first());
    if (!header)
        return QStringLiteral("不是本程序写的撤销日志（缺少日志头）");
    LoadedJournal journal;
    journal.header = *header;
    journal.undone_at = undone_at;
    for (int at = 1; at < lines.size(); ++at) {
        const QByteArray& line = lines.at(at);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QStringLiteral("done"))) {
            const int index = object.value(QStringLiteral("done")).toInt();
            // Refused steps are not searched, so a completion line for one of them matches nothing
            // and is passed over.
            for (JournalStep& step : journal.steps) {
                if (step.index == index)
                    step.completed = true;
            }
            continue;
        }
        std::optional<JournalStep> step = parse_journal_line(line);
        if (!step) {
            // A run killed in the middle of a write leaves its last line cut short.
            if (at == lines.size() - 1)
                break;
            return QStringLiteral("日志第 %1 行无法识别").arg(at + 1);
        }
        step->completed = false;
        if (const std::optional<QString> reason = untrusted(*step, journal.header)) {
            journal.refused.append(left_alone(*step, *reason));
            continue;
        }
        // A step announced again replaces its earlier announcement, which failed without effect
        // (a name lost to another program, a rename that had to become a copy).
        if (!journal.steps.isEmpty() && journal.steps.last().index == step->index && !journal.steps.last().completed)
            journal.steps.last() = *step;
        else
            journal.steps.append(*step);
    }
    return journal;
}

// The order matters when names are reused. If step 1 renamed a to b and step 2 renamed c to a,
// undoing step 2 first frees a for b; the other way round, step 1 would find a taken and be left
// alone. A step that cannot be undone does not stop the rest, and outcomes are listed last step
// first.
QList<UndoOutcome> undo_steps(const QList<JournalStep>& steps)
{
    QList<UndoOutcome> outcomes;
    for (auto it = steps.crbegin(); it != steps.crend(); ++it)
        outcomes.append(undo_one(*it));
    return outcomes;
}

// Each outcome lands in exactly one counter, so undone() plus left_alone equals the number of
// outcomes. The never_made test must come before the kinds, or a copy that never landed would be
// counted as removed.
UndoCounts count_undo(const QList<UndoOutcome>& outcomes)
{
    UndoCounts counts;
    for (const UndoOutcome& outcome : outcomes) {
        if (!outcome.undone)
            ++counts.left_alone;
        else if (outcome.never_made)
            ++counts.never_made;
        else if (outcome.step.kind == JournalStep::Kind::Copied)
            ++counts.copies_removed;
        else if (outcome.step.kind == JournalStep::Kind::Moved)
            ++counts.moves_reverted;
        else
            ++counts.renames_reverted;
    }
    return counts;
}
