#pragma once

#include "base/regular_file.h"
#include "parser/parser_pool.h"
#include "worker/name_fitting.h"
#include "worker/name_style.h"
#include "worker/rename_result.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class ParserProcess;

// What becomes of one document: open it as a regular file, read its first line, form and fit the
// new name, probe for a free one and choose between leaving it, renaming it in place, copying it
// or moving it. A run carries the step out; a preview only records it. Both take the decision
// here, so the preview predicts the run.

namespace ocr {
class OcrSession;
}

// What a document that leaves its folder does: copied (the source stays) or moved.
enum class TransferMode { Copy, Move };

enum class RenameAction { None, RenameInPlace, Copy, Move };

// Answers whether a name is taken: the disk itself for a run, the disk as the earlier steps of
// the batch will have left it for a preview.
class PathProbe
{
public:
    virtual ~PathProbe() = default;
    virtual bool exists(const QString& path) const = 0;

    // The first numbered name "{base}_{n}{extension}", fitted to `limit`, at which nothing exists
    // in `dir`; empty when none is free up to the bound. Every answer is checked with exists(), but
    // the search for a name starts where the last search for the same name stopped, so a batch of
    // documents with one title costs what distinct titles cost.
    // `kept` (the pattern's text after the title) stands between the base and the number, uncut.
    QString first_free_numbered(const QString& dir,
                                const QString& base,
                                const QString& extension,
                                const name_fitting::NameLimit& limit,
                                const QString& kept = QString()) const;
    // A name the batch gave up (a document renamed or moved away from it): the numbered search
    // that passed it over may offer it again.
    void freed(const QString& path);
    // Drops what the searches learnt; the next search starts from _1 again.
    void forget_searches();

    // How many numbered names are tried before a document fails for want of a free one.
    static constexpr qint64 MAX_NUMBERED_CANDIDATES = 100000;

    // A path or name in 64 bits, for tables that would otherwise keep its text.
    using Digest = quint64;
    static Digest digest(const QString& text);

private:
    // Names and sequences are kept as 64-bit digests, not as text: a batch of a hundred thousand
    // documents that all collide (the same folder run again) kept hundreds of bytes of path per
    // document. Two texts sharing a digest (about one batch in 10^9 at that size) would only make a
    // search start at a higher number, still at a name checked to be free.
    struct Numbered
    {
        Digest sequence = 0;
        qint64 number = 0;
    };
    mutable QHash<Digest, qint64> m_next_number; // per sequence: all below it were taken
    mutable QHash<Digest, Numbered> m_passed_over; // each taken name a search passed over
};

// Anything at all at the path, a dangling link included (file_ops::name_taken).
class DiskProbe : public PathProbe
{
public:
    bool exists(const QString& path) const override;
};

// Where first lines come from. With a parser, the documents it reads are read there, within their
// budget (parser/parser_process.h), and the rest here; with OCR, a PDF whose text shows no line is
// then recognised. `give_up` ends a parse early (the batch is being stopped).
// How a document's name is found: after its first line, or after its title as a person would
// read it off the document (title_finder.h).
enum class TitleMode { FirstLine, Smart };

struct LineSource
{
    ocr::OcrSession* ocr = nullptr;
    ParserProcess* parser = nullptr;
    std::function<bool()> give_up;
    TitleMode title = TitleMode::FirstLine;
    // Per queued path, the name a person gave the document: it takes the place of the line read.
    const QHash<QString, QString>* names = nullptr;
    NameStyle style {}; // how the name is formed of the line
    // In the place of `parser`: processes that read the list ahead (parser_request() says what
    // each document asks of them); plan_step takes each document's result by its index.
    ParserPool* pool = nullptr;
    // Whether documents whose contents are not on this computer (cloud placeholders) are read,
    // which downloads them; otherwise they are skipped unread.
    bool read_online_only = false;
};

// What the document at `path` asks of the parser process under `lines` (its parser or pool aside),
// or nothing when it is read elsewhere or needs no reading.
std::optional<ParserPool::Request> parser_request(const QString& path, const LineSource& lines);

// What a pattern's fields stand for, for one document.
struct NameFields
{
    QString title; // the line or title, cleaned
    QString original_name; // without its extension
    QString date; // yyyy-MM-dd
    int position = 0; // in the run, from 1
};

// A formed name in the two parts fitting treats apart: `base` (up to the end of the title) may be
// cut, `kept` (the pattern's text after it) is not.
struct FormedName
{
    QString base;
    QString kept;
};

// The pattern with its fields put in, in one pass (inserted text is never read as a field), then
// cleaned as a whole with the style's replacement, stripped and without leading dots. A pattern
// without "{标题}" has everything in `base`; so has one whose kept text would take more than half
// of `limit` (a long original name), which is then cut from the end like the rest.
FormedName form_name(const NameStyle& style,
                     const NameFields& fields,
                     const QString& extension,
                     const name_fitting::NameLimit& limit);

// The line cleaned as the title field: the nine characters replaced as the style says, stripped,
// 200 code points at most.
QString cleaned_title(const QString& line, const NameStyle& style);

struct PlannedStep
{
    // The record the document gets if the step succeeds; the whole record when there is no step.
    RenameResult record;
    RenameAction action = RenameAction::None;
    QString source; // the queued path
    QString target; // the path the document will have; empty without an action
    QString plain_target; // output directory + fitted new name, before the collision probe
    QString base_name; // the formed name's parts and the extension it keeps:
    QString kept_name; // what another free name is formed from if this one is lost
    QString extension;
};

// Decides the step of one document against `probe`; changes no file. When `opened` is given and
// the step has an action, it receives the document's open handle, so that what is then copied is
// the file that was checked. Lines come from `lines`; a line recognised by OCR is said so in the
// record, and a document the parser process could not read within its budget fails. May throw
// what the readers throw.
PlannedStep plan_step(int index,
                      const QString& path,
                      const QString& output_dir,
                      TransferMode mode,
                      const name_fitting::NameLimit& limit,
                      const PathProbe& probe,
                      std::optional<regular_file::Handle>* opened = nullptr,
                      const LineSource& lines = {});

// The record of a document whose handling failed.
RenameResult failure_record(int index, const QString& name, const QString& reason);
