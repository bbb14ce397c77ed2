#include "worker/undo_journal.h"

#include "worker/file_move.h"
#include "worker/file_ops.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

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

bool unchanged(const FileFingerprint& now, const FileFingerprint& then)
{
    if (now.size != then.size || now.modified_ms != then.modified_ms)
        return false;
    return then.sha256.isEmpty() || now.sha256 == then.sha256;
}

UndoOutcome undo_one(const JournalStep& step)
{
    UndoOutcome outcome;
    outcome.step = step;
    const bool is_copy = step.kind == JournalStep::Kind::Copied;
    const std::optional<FileFingerprint> now = take_fingerprint(step.to, is_copy);
    if (!now) {
        outcome.reason = QStringLiteral("文件已不在原处");
        return outcome;
    }
    if (!unchanged(*now, step.after)) {
        outcome.reason = QStringLiteral("文件在处理后已被修改");
        return outcome;
    }

    std::optional<file_ops::FileOpError> error;
    if (is_copy) {
        // The copy is read-only when its source was; Windows refuses to delete such a file.
        const QFileDevice::Permissions permissions = QFile::permissions(step.to);
        QFile::setPermissions(step.to, permissions | QFileDevice::WriteOwner);
        QFile copy(step.to);
        if (!copy.remove()) {
            QFile::setPermissions(step.to, permissions);
            outcome.reason = copy.errorString();
            return outcome;
        }
        outcome.undone = true;
        return outcome;
    }

    if (QFileInfo::exists(step.from)) {
        outcome.reason = QStringLiteral("原文件名已被占用");
        return outcome;
    }
    // Both refuse to replace what may appear at the old name in the meantime.
    error = step.kind == JournalStep::Kind::Moved ? file_ops::move_no_replace(step.to, step.from)
                                                  : file_ops::rename_no_replace(step.to, step.from);
    if (error) {
        outcome.reason = error->message;
        return outcome;
    }
    outcome.undone = true;
    return outcome;
}

} // namespace

void register_journal_meta_type()
{
    qRegisterMetaType<JournalStep>("JournalStep");
}

QByteArray journal_line(const JournalStep& step)
{
    const QJsonObject object {
        {QStringLiteral("kind"), kind_word(step.kind)},
        {QStringLiteral("index"), step.index},
        {QStringLiteral("from"), step.from},
        {QStringLiteral("to"), step.to},
        {QStringLiteral("size"), QString::number(step.after.size)},
        {QStringLiteral("modified_ms"), QString::number(step.after.modified_ms)},
        {QStringLiteral("sha256"), QString::fromLatin1(step.after.sha256.toHex())},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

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
    // Kept as decimal text: a JSON number would lose the low digits of a large value.
    step.after.size = object.value(QStringLiteral("size")).toString().toLongLong(&size_ok);
    step.after.modified_ms = object.value(QStringLiteral("modified_ms")).toString().toLongLong(&time_ok);
    step.after.sha256 = QByteArray::fromHex(object.value(QStringLiteral("sha256")).toString().toLatin1());
    if (step.from.isEmpty() || step.to.isEmpty() || !size_ok || !time_ok)
        return std::nullopt;
    if (step.kind == JournalStep::Kind::Copied && step.after.sha256.size() != 32)
        return std::nullopt;
    return step;
}

QList<UndoOutcome> undo_steps(const QList<JournalStep>& steps)
{
    QList<UndoOutcome> outcomes;
    for (auto it = steps.crbegin(); it != steps.crend(); ++it)
        outcomes.append(undo_one(*it));
    return outcomes;
}
