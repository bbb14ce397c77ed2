#pragma once

#include "worker/rename_result.h"

#include <QString>

// Tool tips of the document list's rows. Both are rich text with every value escaped, so a name
// or a first line that looks like markup is shown as written.
namespace row_tool_tip {

// A queued row: the document's whole path, which the row itself shortens to the name.
QString for_queued(const QString& path);

// A finished row: the outcome, the first line, then the new name of a success or the reason of a
// skip or failure, with the reader's or the system's own words when there are any.
QString for_result(const RenameResult& result);

} // namespace row_tool_tip
