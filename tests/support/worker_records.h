#pragma once

#include "worker/rename_result.h"

#include <QList>

class RenameThread;

// Runs a worker the caller has set up to its end and returns its records, in the order sent.
QList<RenameResult> records_of_run(RenameThread& worker);
