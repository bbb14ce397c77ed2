#include "worker/rename_result.h"

void register_rename_meta_types()
{
    qRegisterMetaType<RenameResult>("RenameResult");
    qRegisterMetaType<RenameStats>("RenameStats");
}

OutcomeCounts count_outcomes(const QList<RenameResult>& results)
{
    OutcomeCounts counts;
    for (const RenameResult& record : results) {
        if (record.success)
            ++counts.success;
        if (record.status == rename_status::FAILED)
            ++counts.fail;
        if (record.status == rename_status::SKIPPED)
            ++counts.skip;
    }
    return counts;
}
