#include "worker/rename_result.h"

void register_rename_meta_types()
{
    qRegisterMetaType<RenameResult>("RenameResult");
    qRegisterMetaType<RenameStats>("RenameStats");
}

void OutcomeCounts::add(const RenameResult& record)
{
    if (record.success)
        ++success;
    if (record.status == rename_status::FAILED)
        ++fail;
    if (record.status == rename_status::SKIPPED)
        ++skip;
}

OutcomeCounts count_outcomes(const QList<RenameResult>& results)
{
    OutcomeCounts counts;
    for (const RenameResult& record : results)
        counts.add(record);
    return counts;
}
