/*
 * Turns outcome statuses into the words shown to people, tallies them per batch, and registers the
 * record types with Qt's meta-type system.
 */
#include "worker/rename_result.h"

QString status_word(RenameStatus status)
{
    switch (status) {
    case RenameStatus::Success:
        return QStringLiteral("成功");
    case RenameStatus::Skipped:
        return QStringLiteral("跳过");
    // Leaves the switch for the shared return below, so a value outside the enum also reads as a
    // failure.
    case RenameStatus::Failed:
        break;
    }
    return QStringLiteral("失败");
}

void register_rename_meta_types()
{
    qRegisterMetaType<RenameResult>("RenameResult");
    qRegisterMetaType<RenameStats>("RenameStats");
}

void OutcomeCounts::add(const RenameResult& record)
{
    switch (record.status) {
    case RenameStatus::Success:
        ++success;
        break;
    case RenameStatus::Failed:
        ++fail;
        break;
    case RenameStatus::Skipped:
        ++skip;
        break;
    }
}

// Success, Skipped, Success gives success 2, skip 1, fail 0; an empty list gives three zeros.
OutcomeCounts count_outcomes(const QList<RenameResult>& results)
{
    OutcomeCounts counts;
    for (const RenameResult& record : results)
        counts.add(record);
    return counts;
}
