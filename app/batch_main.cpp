// corvanel-batch: runs one rename batch without a window and writes its records as JSON lines.
//   corvanel-batch [--ocr] [--move] [--title first-line|smart] [--journal JOURNAL] --jsonl RECORDS OUTPUT_DIR [FILE...]
//   corvanel-batch --dry-run [--ocr] [--move] [--title first-line|smart] --jsonl RECORDS OUTPUT_DIR [FILE...]
//   corvanel-batch --undo JOURNAL

#include "app/config.h"
#include "app/version.h"
#include "base/path_rules.h"
#include "base/regular_file.h"
#include "parser/parser_process.h"
#include "reader/ocr/ocr_session.h"
#include "worker/batch_preview.h"
#include "worker/rename_thread.h"
#include "worker/run_journal.h"
#include "worker/temporary_files.h"
#include "worker/undo_journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cstdio>
#include <optional>

namespace {

// Printed on standard error when parse() turns the arguments down; main() then leaves with 2. The
// options come before --jsonl because parse() stops reading options there and takes the rest by
// position.
constexpr const char* USAGE
    = "usage: corvanel-batch --jsonl RECORDS OUTPUT_DIR [FILE...]\n"
      "   or: corvanel-batch [--move] [--title first-line|smart] [--journal JOURNAL] --jsonl RECORDS OUTPUT_DIR "
      "[FILE...]\n"
      "   or: corvanel-batch --dry-run [--move] --jsonl RECORDS OUTPUT_DIR [FILE...]\n"
      "   or: corvanel-batch --undo JOURNAL\n"
      "Before --jsonl, --pattern PATTERN forms the names ({标题} {原文件名} {日期} {序号}, default {标题}) and "
      "--full-width replaces forbidden characters by full-width ones rather than \"_\".\n";

// One object becomes one line: the compact form adds no line breaks, and a break inside a text is
// written as an escape, so a newline in the file only ends a record.
QByteArray json_line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The fields every record has, whatever the title mode. QJsonObject keeps its keys sorted, so the
// order here is not the order in the file.
QJsonObject to_json(const RenameResult& result)
{
    return {
        {QStringLiteral("index"), result.index},
        {QStringLiteral("original_name"), result.original_name},
        {QStringLiteral("status"), status_word(result.status)},
        {QStringLiteral("first_line"), result.first_line},
        {QStringLiteral("new_name"), result.new_name},
        {QStringLiteral("reason"), result.reason},
        {QStringLiteral("success"), result.success},
    };
}

// The title mode adds where the name came from and the other titles found.
QJsonObject to_json(const RenameResult& result, TitleMode mode)
{
    QJsonObject object = to_json(result);
    // A first-line run keeps the plain record, and so does a smart result without a source: the
    // two extra keys are then absent, not empty.
    if (mode != TitleMode::Smart || !result.title_source)
        return object;
    object.insert(QStringLiteral("source"), title_finder::source_word(*result.title_source));
    QJsonArray alternatives;
    for (const title_finder::Choice& choice : result.title_alternatives)
        alternatives.append(QJsonObject {{QStringLiteral("title"), choice.title},
                                         {QStringLiteral("source"), title_finder::source_word(choice.source)}});
    // Inserted even when no other title was found, so a record with "source" also has
    // "alternatives", possibly as an empty array.
    object.insert(QStringLiteral("alternatives"), alternatives);
    return object;
}

// The closing line of the records, told from the others by "total" and the lack of an "index". The
// total is handed in, not added up from the counts, so it can exceed them when a run ends early.
QJsonObject summary_json(int total, const OutcomeCounts& counts)
{
    return {
        {QStringLiteral("total"), total},
        {QStringLiteral("success"), counts.success},
        {QStringLiteral("fail"), counts.fail},
        {QStringLiteral("skip"), counts.skip},
    };
}

// What parse() made of the command line. An empty undo means a rename run, and an empty journal
// means none is kept; main() relies on parse() having refused combinations that do not go
// together.
struct Options
{
    bool dry_run = false;
    TitleMode title = TitleMode::FirstLine;
    bool ocr = false; // scanned PDFs read by OCR
    bool move = false;
    NameStyle style;
    QString journal;
    QString undo;
    QString records;
    QString output_dir;
    QStringList files;
};

// Reads options in any order up to the first word it does not take, then expects the fixed tail.
// For "--move --jsonl r.jsonl out a.pdf" the loop stops with at = 2 of 6 arguments, and files
// starts at index 5, "a.pdf".
std::optional<Options> parse(const QStringList& arguments)
{
    Options options;
    // Argument 0 is the program itself.
    int at = 1;
    while (at < arguments.size()) {
        const QString& argument = arguments.at(at);
        if (argument == QLatin1String("--dry-run")) {
            options.dry_run = true;
        } else if (argument == QLatin1String("--ocr")) {
            options.ocr = true;
        } else if (argument == QLatin1String("--title") && at + 1 < arguments.size()) {
            // This step takes the option's value, and the one at the end of the loop moves past
            // it. An option given last, without a value, fails the size test in its branch and
            // ends the loop instead.
            const QString mode = arguments.at(++at);
            if (mode == QLatin1String("smart"))
                options.title = TitleMode::Smart;
            else if (mode != QLatin1String("first-line"))
                return std::nullopt;
        } else if (argument == QLatin1String("--move")) {
            options.move = true;
        } else if (argument == QLatin1String("--pattern") && at + 1 < arguments.size()) {
            options.style.pattern = arguments.at(++at);
        } else if (argument == QLatin1String("--full-width")) {
            options.style.full_width = true;
        } else if (argument == QLatin1String("--journal") && at + 1 < arguments.size()) {
            options.journal = arguments.at(++at);
        } else if (argument == QLatin1String("--undo") && at + 1 < arguments.size()) {
            options.undo = arguments.at(++at);
        } else {
            // Not an error yet: the checks below decide whether the word that ended the options
            // may stand there.
            break;
        }
        ++at;
    }
    // An undo stands alone: nothing may follow it, and the other settings must still equal their
    // defaults. An option that spells out its default, such as "--title first-line", therefore
    // passes.
    if (!options.undo.isEmpty()) {
        if (at != arguments.size() || options.dry_run || options.ocr || options.move || !options.journal.isEmpty()
            || options.title != TitleMode::FirstLine || options.style != NameStyle())
            return std::nullopt;
        return options;
    }
    // A journal of a run that changes nothing would be an empty promise.
    if (options.dry_run && !options.journal.isEmpty())
        return std::nullopt;
    // At least three arguments must be left: --jsonl, the records and the output directory. The
    // list of files may be empty.
    if (arguments.size() - at < 3 || arguments.at(at) != QLatin1String("--jsonl"))
        return std::nullopt;
    options.records = arguments.at(at + 1);
    options.output_dir = arguments.at(at + 2);
    // Taken as written, even when a word starts with dashes, so a document named like an option
    // can still be given.
    options.files = arguments.mid(at + 3);
    return options;
}

// The input that `path` names, however it is written (another spelling, a link): writing records
// or a journal there would destroy that document.
std::optional<QString> input_named_by(const QString& path, const QStringList& files)
{
    // Looked up once, before the loop. Without an identity for the target only equal spelling can
    // match, and no input is looked up on disk.
    const std::optional<regular_file::Identity> target = regular_file::identity_at(path, true);
    for (const QString& file : files) {
        // Equal spelling settles it without a look at the disk, and also when the target has no
        // identity.
        if (file == path)
            return file;
        const std::optional<regular_file::Identity> input
            = target ? regular_file::identity_at(file, true) : std::nullopt;
        if (input && input->same_file(*target))
            return file;
    }
    return std::nullopt;
}

// Every folder the run may change: the output directory, and each document's own folder (a
// rename in place, a move out of it).
JournalHeader journal_header(const Options& options)
{
    JournalHeader header;
    // Each run gets a fresh random identifier, so two runs over the same files can be told apart.
    header.run_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    header.started = QDateTime::currentDateTimeUtc();
    header.version = QStringLiteral(CORVANEL_VERSION);
    header.folders << journal_path(options.output_dir);
    for (const QString& file : options.files) {
        // Brought to the journal's form before and after the directory is taken, like the output
        // directory above, so that contains() compares paths of one form. Two documents from one
        // folder add it once. undo() later looks through these folders for leftovers.
        const QString folder = journal_path(path_rules::directory(journal_path(file)));
        if (!header.folders.contains(folder))
            header.folders << folder;
    }
    return header;
}

bool open_for_writing(QFile& file)
{
    // Opening empties an existing file at once, so main() has to compare the output paths with the
    // documents before it comes here.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    std::fprintf(stderr,
                 "corvanel-batch: cannot write %s: %s\n",
                 qUtf8Printable(file.fileName()),
                 qUtf8Printable(file.errorString()));
    return false;
}

// Prints what the run would do, as the same records, without changing any file.
int dry_run(const Options& options, QFile& records)
{
    BatchPreview preview(options.files,
                         options.output_dir,
                         options.move ? TransferMode::Move : TransferMode::Copy,
                         options.ocr,
                         options.title);
    preview.set_name_style(options.style);
    ParserProcess parser;
    preview.set_parser(&parser, {});
    QList<RenameResult> predicted;
    bool written = true;
    // Each next() predicts one document, and its record is written straight away. The records are
    // also kept, because the summary is counted from them.
    while (!preview.at_end()) {
        predicted.append(preview.next().step.record);
        // The write stands before "&& written" so that it is tried even after an earlier one
        // failed, while a single failure still keeps the flag false to the end.
        written = records.write(json_line(to_json(predicted.last(), options.title))) >= 0 && written;
    }
    written = records.write(json_line(summary_json(predicted.size(), count_outcomes(predicted)))) >= 0 && written;
    // QFile buffers its writes, so a full disk may show only at the flush; a successful write()
    // alone does not prove the records are out.
    if (!records.flush() || !written) {
        std::fprintf(stderr, "corvanel-batch: writing %s failed\n", qUtf8Printable(records.fileName()));
        return 1;
    }
    return 0;
}

// Takes a journal's steps back; 0 when every step was undone, 3 when some were left alone.
int undo(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(
            stderr, "corvanel-batch: cannot read %s: %s\n", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return 1;
    }
    // Either the journal or a text saying what is wrong with it. In the second case nothing has
    // been undone yet when the function returns 1.
    const std::variant<LoadedJournal, QString> loaded = load_journal(file.readAll());
    if (const auto* problem = std::get_if<QString>(&loaded)) {
        std::fprintf(stderr, "corvanel-batch: %s: %s\n", qUtf8Printable(path), qUtf8Printable(*problem));
        return 1;
    }
    const LoadedJournal& journal = std::get<LoadedJournal>(loaded);
    // Steps refused on loading go in front of those tried, so both appear in the report and the
    // totals. With five outcomes of which two are not undone, the last line says 3 and 2, and the
    // result is 3.
    const QList<UndoOutcome> outcomes = journal.refused + undo_steps(journal.steps);
    int left_alone = 0;
    for (const UndoOutcome& outcome : outcomes) {
        if (outcome.undone)
            continue;
        ++left_alone;
        std::printf("未撤销: %s: %s\n", qUtf8Printable(outcome.step.to), qUtf8Printable(outcome.reason));
    }
    // A run killed while copying may have left temporaries of its own beside their targets.
    for (const QString& folder : journal.header.folders)
        temporary_files::remove_leftovers(folder, QDateTime::currentDateTime());
    // The size is cast because %d takes an int, while Qt's size type may be wider.
    std::printf("已撤销 %d 项，未撤销 %d 项\n", static_cast<int>(outcomes.size()) - left_alone, left_alone);
    return left_alone == 0 ? 0 : 3;
}

} // namespace

// Leaves with 0 when the run went through, 1 when a file or the journal failed, 2 when the request
// was refused before any output was written, and 3 from an undo that left steps alone. A document
// that fails shows in its record and the summary, not in the exit code.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The window's own data folder, so either program can prove the other's temporaries its own.
    QCoreApplication::setApplicationName(Config::APP_NAME);
    const std::optional<Options> options = parse(QCoreApplication::arguments());
    if (!options) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Ahead of the checks below, since an undo needs neither OCR nor an output path.
    if (!options->undo.isEmpty())
        return undo(options->undo);
    if (options->ocr) {
        if (const std::optional<QString> reason = ocr::OcrSession::unavailable_reason()) {
            std::fprintf(stderr, "corvanel-batch: --ocr: OCR不可用: %s\n", qUtf8Printable(*reason));
            return 2;
        }
    }

    // Both outputs are checked before either is created, because opening the records would already
    // empty a document of that name. A dry run is checked too: it writes records as well.
    for (const QString& output : {options->records, options->journal}) {
        if (output.isEmpty())
            continue;
        if (const std::optional<QString> input = input_named_by(output, options->files)) {
            std::fprintf(stderr,
                         "corvanel-batch: refusing to write %s: it is the document %s\n",
                         qUtf8Printable(output),
                         qUtf8Printable(*input));
            return 2;
        }
    }
    // The same comparison with the records as the only "input", so two spellings of one existing
    // file are caught as well as equal ones.
    if (!options->journal.isEmpty() && input_named_by(options->journal, {options->records})) {
        std::fprintf(stderr, "corvanel-batch: the journal and the records cannot be one file\n");
        return 2;
    }
    // Made before anything changes: a run whose changes could not be journalled does not start,
    // and a journal never takes the place of another file.
    std::unique_ptr<RunJournal> journal;
    if (!options->journal.isEmpty() && !options->dry_run) {
        auto created = RunJournal::create(options->journal, journal_header(*options));
        if (const auto* error = std::get_if<file_ops::FileOpError>(&created)) {
            std::fprintf(stderr, "corvanel-batch: cannot create the journal: %s\n", qUtf8Printable(error->message));
            return 1;
        }
        journal = std::move(std::get<std::unique_ptr<RunJournal>>(created));
    }

    QFile records(options->records);
    if (!open_for_writing(records))
        return 1;
    if (options->dry_run)
        return dry_run(*options, records);

    // Both lambdas below change this. They run in the main thread, because app is their context
    // object and lives there, so no lock is needed.
    int exit_code = 0;
    // Everything the worker needs is set between here and start(); the connections are made before
    // it too, or the first records could be lost.
    RenameThread worker(options->files, options->output_dir);
    worker.set_transfer_mode(options->move ? TransferMode::Move : TransferMode::Copy);
    worker.set_ocr_enabled(options->ocr);
    worker.set_title_mode(options->title);
    worker.set_name_style(options->style);
    QObject::connect(&worker, &RenameThread::item_completed, &app, [&](const RenameResult& result) {
        if (records.write(json_line(to_json(result, options->title))) < 0)
            exit_code = 1;
        // Flushed after each record, so the lines of finished documents have left the program even
        // if the run is cut short.
        records.flush();
    });
    // A plain pointer, null without --journal. The journal is declared before the worker and so
    // destroyed after it, which keeps the pointer valid for the worker's whole life.
    worker.set_journal(journal.get());
    QObject::connect(&worker, &RenameThread::finished_signal, &app, [&](const RenameStats& stats) {
        const OutcomeCounts counts {stats.success, stats.fail, stats.skip};
        if (records.write(json_line(summary_json(stats.total, counts))) < 0 || !records.flush())
            exit_code = 1;
    });
    // The thread's own end closes the loop, not finished_signal. Being queued to the same object
    // after the results, quit() comes only once the last record and the summary are written.
    QObject::connect(&worker, &QThread::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    worker.start();
    QCoreApplication::exec();
    // The finished signal is sent shortly before the thread has really ended, and destroying a
    // QThread that still runs aborts the process.
    worker.wait();
    // Read only after wait(), when the worker can no longer change it. A journal failure takes
    // precedence over a failed write of the records.
    if (const auto& failure = worker.journal_failure()) {
        std::fprintf(stderr, "corvanel-batch: %s\n", qUtf8Printable(failure->message));
        return 1;
    }
    // Reported once here, however many writes failed.
    if (exit_code != 0)
        std::fprintf(stderr, "corvanel-batch: writing %s failed\n", qUtf8Printable(options->records));
    return exit_code;
}
