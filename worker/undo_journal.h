#pragma once

#include "worker/file_fingerprint.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One change a run made on disk, with what the file looked like right after it, so the change can
// be taken back later only if nothing has touched the file since.
struct JournalStep
{
    enum class Kind { Renamed, Copied, Moved };
    Kind kind = Kind::Renamed;
    int index = 0; // the document's position in its run, from 1
    QString from; // where the document was before the step
    QString to; // the file the step made (the renamed or moved document, or the copy)
    FileFingerprint after; // of `to`, right after the step; copies carry a content hash
};

// Registers JournalStep for queued connections; safe to call more than once.
void register_journal_meta_type();

// The step as one line of JSON, and back; nothing for a line that is not a journal step.
QByteArray journal_line(const JournalStep& step);
std::optional<JournalStep> parse_journal_line(const QByteArray& line);

struct UndoOutcome
{
    JournalStep step;
    bool undone = false;
    QString reason; // why the step was left alone; empty when undone
};

// Takes the steps back, last first: a renamed or moved document goes back to its old name unless
// something stands there or the document changed since; a copy is removed only if its size,
// modification time and contents are those recorded. Never replaces and never removes anything else.
QList<UndoOutcome> undo_steps(const QList<JournalStep>& steps);

Q_DECLARE_METATYPE(JournalStep)
