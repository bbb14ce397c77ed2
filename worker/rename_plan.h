#pragma once

#include "worker/rename_result.h"

#include <QString>

// What becomes of one document: read its first line, form the new name, probe for a free one and
// choose between leaving it, renaming it in place, copying it or moving it. A run carries the step
// out; a preview only records it. Both take the decision here, so the preview predicts the run.

// What a document that leaves its folder does: copied (the source stays) or moved.
enum class TransferMode { Copy, Move };

enum class RenameAction { None, RenameInPlace, Copy, Move };

// Answers whether something stands at a path: the disk itself for a run, the disk as the earlier
// steps of the batch will have left it for a preview.
class PathProbe
{
public:
    virtual ~PathProbe() = default;
    virtual bool exists(const QString& path) const = 0;
};

class DiskProbe : public PathProbe
{
public:
    bool exists(const QString& path) const override;
};

struct PlannedStep
{
    // The record the document gets if the step succeeds (the whole record for a skip).
    RenameResult record;
    RenameAction action = RenameAction::None;
    QString source; // the queued path
    QString target; // the path the document will have; empty without an action
    QString plain_target; // output directory + new name, before the collision probe
};

// Reads the document's first line and decides its step against `probe`. Touches no file.
// May throw what the reader throws; the caller turns that into a failure record.
PlannedStep
plan_step(int index, const QString& path, const QString& output_dir, TransferMode mode, const PathProbe& probe);

// The record of a document whose handling failed.
RenameResult failure_record(int index, const QString& name, const QString& reason);
