#pragma once

#include "worker/file_fingerprint.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// One change a run made on disk, with what the file looked like right after it, so the change can
// be taken back later only if nothing has touched the file since.
struct JournalStep
{
    enum class Kind { Renamed, Copied, Moved };
    Kind kind = Kind::Renamed;
    int index = 0; // the document's position in its run, from 1
    QString from; // where the document was before the step
    QString to; // the file the step made (the renamed or moved document, or the copy)
    FileFingerprint after; // of `to`, right after the step, identity included; copies carry a content hash
    // False for a change that was announced but whose end was never written (the run was
    // killed): undo finds out from the disk whether it happened.
    bool completed = true;
};

// What a journal file says of the run that wrote it. Undo takes back only steps inside `folders`.
struct JournalHeader
{
    QString run_id;
    QDateTime started;
    QString version;
    QStringList folders; // every folder the run could change, absolute and clean
    QString output_dir; // absolute and clean; empty in journals of older versions
};

// Registers JournalStep for queued connections; safe to call more than once.
void register_journal_meta_type();

// A journal file is one JSON object per line: the header, then for each change its step, written
// before the change is made, and a completion line once it is made.
QByteArray header_line(const JournalHeader& header);
QByteArray journal_line(const JournalStep& step);
QByteArray completion_line(int index);
// The line that says the journal's run was taken back, at `when`.
QByteArray undone_line(const QDateTime& when);
// The step of one step line; nothing for a line that is not one.
std::optional<JournalStep> parse_journal_line(const QByteArray& line);

// A path as a journal records it: absolute and clean.
QString journal_path(const QString& path);

struct UndoOutcome
{
    JournalStep step;
    bool undone = false;
    QString reason; // why the step was left alone; empty when undone
    // Undone because the change it announced never happened (the run was killed first): nothing
    // was taken back.
    bool never_made = false;
};

// What an undo did, by kind, so that it can be worded by what was done ("已删除 25 个副本").
struct UndoCounts
{
    int copies_removed = 0;
    int renames_reverted = 0; // renamed in place, named back
    int moves_reverted = 0; // moved into the output directory, moved back
    int never_made = 0; // announced but never made: nothing to take back
    int left_alone = 0;

    int undone() const { return copies_removed + renames_reverted + moves_reverted + never_made; }
};
UndoCounts count_undo(const QList<UndoOutcome>& outcomes);

struct LoadedJournal
{
    JournalHeader header;
    QList<JournalStep> steps; // in the order the changes were made
    QList<UndoOutcome> refused; // steps not to be trusted, each with its reason; never undone
    QDateTime undone_at; // when the run was taken back; invalid while it has not been
};
// A journal file's contents read back; a message for the person when it is not a journal at all.
std::variant<LoadedJournal, QString> load_journal(const QByteArray& contents);

// Takes the steps back, last first, touching only files the run made:
//  - a renamed or moved document goes back to its old name if it is still that same file (its
//    identity), unchanged, and nothing stands at the old name;
//  - a copy is removed only if it is still that same file with the bytes it was given, and its
//    original still exists with those bytes; otherwise it may be the last copy, and it stays;
//  - a step that was never completed is looked up on disk: where the change did not happen there
//    is nothing to take back.
// Never replaces anything, and every file left alone is given its reason.
QList<UndoOutcome> undo_steps(const QList<JournalStep>& steps);

Q_DECLARE_METATYPE(JournalStep)
