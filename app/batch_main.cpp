// corvanel-batch: runs one rename batch without a window and writes its records as JSON lines.
//   corvanel-batch [OPTION...] [--journal JOURNAL] --jsonl RECORDS OUTPUT_DIR [FILE...]
//   corvanel-batch --dry-run [OPTION...] --jsonl RECORDS OUTPUT_DIR [FILE...]
//   corvanel-batch --undo JOURNAL
// USAGE below lists every option (--help).

#include "app/config.h"
#include "app/report_builder.h"
#include "app/version.h"
#include "base/failure.h"
#include "base/regular_file.h"
#include "parser/parser_pool.h"
#include "reader/ocr/ocr_session.h"
#include "worker/batch_preview.h"
#include "worker/rename_thread.h"
#include "worker/run_journal.h"
#include "worker/temporary_files.h"
#include "worker/undo_journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>
#include <variant>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace {

// Writes a message to standard output or error: on a Windows console as UTF-16, so any console
// code page shows it (UTF-8 bytes come out garbled on code page 936); to a file or a pipe as the
// same UTF-8 bytes, lines ended by "\n", as everywhere else.
void say(FILE* stream, const QString& text)
{
    std::fflush(stream);
    const QByteArray bytes = text.toUtf8();
#ifdef Q_OS_WIN
    HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    DWORD written = 0;
    if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)
        && WriteConsoleW(out, text.utf16(), DWORD(text.size()), &written, nullptr))
        return;
    // Past the C library, whose text mode would make every "\n" a "\r\n".
    if (out != INVALID_HANDLE_VALUE && WriteFile(out, bytes.constData(), DWORD(bytes.size()), &written, nullptr))
        return;
#endif
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// The same for a problem, after the program's name.
void complain(const QString& text)
{
    say(stderr, QStringLiteral("corvanel-batch: ") + text + QLatin1Char('\n'));
}

// The whole usage, on standard output for --help and after the problem on standard error.
constexpr const char* USAGE
    = "usage: corvanel-batch --jsonl RECORDS OUTPUT_DIR [FILE...]\n"
      "   or: corvanel-batch [OPTION...] [--journal JOURNAL] --jsonl RECORDS OUTPUT_DIR [FILE...]\n"
      "   or: corvanel-batch --dry-run [OPTION...] --jsonl RECORDS OUTPUT_DIR [FILE...]\n"
      "   or: corvanel-batch --undo JOURNAL\n"
      "   or: corvanel-batch --help\n"
      "\n"
      "按每个文档的首行（或标题）给它改名，每个文档的结果写成 RECORDS 中的一行 JSON，最后一行是汇总。\n"
      "OUTPUT_DIR 必须是已存在的文件夹：已在其中的文档原地改名，其他文档复制（或用 --move 移动）到其中。\n"
      "\n"
      "OPTION（写在 --jsonl 之前）:\n"
      "  --ocr                     扫描件 PDF 用 OCR 识别文字\n"
      "  --title first-line|smart  按首行（默认）或按识别出的标题命名\n"
      "  --pattern PATTERN         新文件名的格式，可用字段 {标题} {原文件名} {日期} {序号}，默认 {标题}\n"
      "  --full-width              文件名中不允许的字符替换为全角字符，而不是 \"_\"\n"
      "  --move                    不在 OUTPUT_DIR 中的文档移动过去，而不是复制\n"
      "  --read-online-only        也读取尚未下载到本机的云端文件（会下载它们）；默认跳过\n"
      "  --jobs N                  同时用 N 个解析进程读取文档（默认每个处理器核心一个，最多 8 个），结果相同\n"
      "  --journal JOURNAL         每项改动先写入撤销日志 JOURNAL（不得是已有的文件），供 --undo 使用\n"
      "  --dry-run                 只预测：写出同样的记录（另有 action 与 target 字段），不改动任何文件\n"
      "  --undo JOURNAL            撤销日志所记的那次运行：只动那次运行改过、之后未被改动的文件\n"
      "  --help, -h                显示本说明\n"
      "\n"
      "退出码: 0 完成；1 无法读写记录或日志；2 参数或输出目录有误；3 撤销时有文件未能撤销。\n";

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

struct Options
{
    bool dry_run = false;
    TitleMode title = TitleMode::FirstLine;
    bool ocr = false; // scanned PDFs read by OCR
    bool move = false;
    bool read_online_only = false; // cloud placeholders read (downloaded), not skipped
    NameStyle style;
    std::optional<int> jobs; // parser processes
    QString journal;
    QString undo;
    QString records;
    QString output_dir;
    QStringList files;
};

// Why a command line cannot be run, in words for the person; empty when --help was asked for.
struct Refused
{
    QString problem;
};

std::variant<Options, Refused> parse(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Refused {};
        if (argument == QLatin1String("--jsonl"))
            break; // what follows is paths
    }
    static const QStringList WITH_VALUE = {QStringLiteral("--title"),
                                           QStringLiteral("--pattern"),
                                           QStringLiteral("--jobs"),
                                           QStringLiteral("--journal"),
                                           QStringLiteral("--undo"),
                                           QStringLiteral("--jsonl")};
    Options options;
    int at = 1;
    while (at < arguments.size()) {
        const QString& argument = arguments.at(at);
        if (WITH_VALUE.contains(argument) && at + 1 >= arguments.size())
            return Refused {QStringLiteral("选项 %1 后面缺少取值").arg(argument)};
        if (argument == QLatin1String("--dry-run")) {
            options.dry_run = true;
        } else if (argument == QLatin1String("--ocr")) {
            options.ocr = true;
        } else if (argument == QLatin1String("--title")) {
            const QString mode = arguments.at(++at);
            if (mode == QLatin1String("smart"))
                options.title = TitleMode::Smart;
            else if (mode != QLatin1String("first-line"))
                return Refused {QStringLiteral("--title 只能是 first-line 或 smart，不能是“%1”").arg(mode)};
        } else if (argument == QLatin1String("--move")) {
            options.move = true;
        } else if (argument == QLatin1String("--pattern")) {
            options.style.pattern = arguments.at(++at);
        } else if (argument == QLatin1String("--full-width")) {
            options.style.full_width = true;
        } else if (argument == QLatin1String("--read-online-only")) {
            options.read_online_only = true;
        } else if (argument == QLatin1String("--jobs")) {
            bool number = false;
            const QString count = arguments.at(++at);
            options.jobs = count.toInt(&number);
            if (!number || *options.jobs < 1 || *options.jobs > 64)
                return Refused {QStringLiteral("--jobs 应是 1 到 64 之间的整数，不能是“%1”").arg(count)};
        } else if (argument == QLatin1String("--journal")) {
            options.journal = arguments.at(++at);
        } else if (argument == QLatin1String("--undo")) {
            options.undo = arguments.at(++at);
        } else if (argument == QLatin1String("--jsonl")) {
            break;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            return Refused {QStringLiteral("未知选项: %1").arg(argument)};
        } else {
            return Refused {QStringLiteral("“%1”之前缺少 --jsonl RECORDS").arg(argument)};
        }
        ++at;
    }
    if (!options.undo.isEmpty()) {
        if (at != arguments.size() || options.dry_run || options.ocr || options.move || !options.journal.isEmpty()
            || options.title != TitleMode::FirstLine || options.style != NameStyle() || options.jobs)
            return Refused {QStringLiteral("--undo 不能与其他选项、记录或文档一起使用")};
        return options;
    }
    // A journal of a run that changes nothing would be an empty promise.
    if (options.dry_run && !options.journal.isEmpty())
        return Refused {QStringLiteral("--dry-run 不改动任何文件，不能与 --journal 一起使用")};
    if (at >= arguments.size())
        return Refused {QStringLiteral("缺少 --jsonl RECORDS OUTPUT_DIR")};
    if (arguments.size() - at < 3)
        return Refused {QStringLiteral("缺少输出目录 OUTPUT_DIR")};
    options.records = arguments.at(at + 1);
    options.output_dir = arguments.at(at + 2);
    options.files = arguments.mid(at + 3);
    return options;
}

// Why OUTPUT_DIR cannot take the documents, or nothing. A file there is most often the first
// document, written where the forgotten directory should have stood.
std::optional<QString> output_dir_problem(const QString& dir)
{
    const QFileInfo info(dir);
    if (!info.exists())
        return QStringLiteral("输出目录不存在: '%1'").arg(shown(dir));
    if (!info.isDir())
        return QStringLiteral("输出目录不是文件夹: '%1'（OUTPUT_DIR 应写在 RECORDS 之后、文档之前）").arg(shown(dir));
    return std::nullopt;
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

bool open_for_writing(QFile& file)
{
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    complain(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    return false;
}

int jobs_of(const Options& options)
{
    return options.jobs.value_or(ParserPool::default_size());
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
    preview.set_read_online_only(options.read_online_only);
    preview.read_with(jobs_of(options));
    QList<RenameResult> predicted;
    bool written = true;
    while (!preview.at_end()) {
        const PlannedStep step = preview.next().step;
        predicted.append(step.record);
        // What the run would do, and where to, beside the record the run would write.
        QJsonObject object = to_json(step.record, options.title);
        object.insert(QStringLiteral("action"), report::action_word(report::action_of(step)));
        if (!step.target.isEmpty())
            object.insert(QStringLiteral("target"), step.target);
        written = records.write(json_line(object)) >= 0 && written;
    }
    written = records.write(json_line(summary_json(predicted.size(), count_outcomes(predicted)))) >= 0 && written;
    if (!records.flush() || !written) {
        complain(QStringLiteral("writing %1 failed").arg(records.fileName()));
        return 1;
    }
    return 0;
}

// Takes a journal's steps back; 0 when every step was undone, 3 when some were left alone.
int undo(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return 1;
    }
    const std::variant<LoadedJournal, QString> loaded = load_journal(file.readAll());
    if (const auto* problem = std::get_if<QString>(&loaded)) {
        complain(QStringLiteral("%1: %2").arg(path, *problem));
        return 1;
    }
    const LoadedJournal& journal = std::get<LoadedJournal>(loaded);
    const QList<UndoOutcome> outcomes = journal.refused + undo_steps(journal.steps);
    int left_alone = 0;
    for (const UndoOutcome& outcome : outcomes) {
        if (outcome.undone)
            continue;
        ++left_alone;
        say(stdout, QStringLiteral("未撤销: %1: %2\n").arg(outcome.step.to, outcome.reason));
    }
    // A run killed while copying may have left temporaries of its own beside their targets.
    for (const QString& folder : journal.header.folders)
        temporary_files::remove_leftovers(folder, QDateTime::currentDateTime());
    say(stdout, QStringLiteral("已撤销 %1 项，未撤销 %2 项\n").arg(outcomes.size() - left_alone).arg(left_alone));
    return left_alone == 0 ? 0 : 3;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The window's own data folder, so either program can prove the other's temporaries its own.
    QCoreApplication::setApplicationName(Config::APP_NAME);
    const std::variant<Options, Refused> parsed = parse(QCoreApplication::arguments());
    if (const auto* refused = std::get_if<Refused>(&parsed)) {
        if (refused->problem.isEmpty()) {
            say(stdout, QString::fromUtf8(USAGE));
            return 0;
        }
        complain(refused->problem + QLatin1Char('\n'));
        say(stderr, QString::fromUtf8(USAGE));
        return 2;
    }
    const Options* options = &std::get<Options>(parsed);
    if (!options->undo.isEmpty())
        return undo(options->undo);
    if (const std::optional<QString> problem = output_dir_problem(options->output_dir)) {
        complain(*problem);
        return 2;
    }
    if (options->ocr) {
        if (const std::optional<QString> reason = ocr::OcrSession::unavailable_reason()) {
            complain(QStringLiteral("--ocr: OCR不可用: ") + *reason);
            return 2;
        }
    }

    for (const QString& output : {options->records, options->journal}) {
        if (output.isEmpty())
            continue;
        if (const std::optional<QString> input = input_named_by(output, options->files)) {
            complain(QStringLiteral("refusing to write %1: it is the document %2").arg(output, *input));
            return 2;
        }
    }
    if (!options->journal.isEmpty() && input_named_by(options->journal, {options->records})) {
        complain(QStringLiteral("the journal and the records cannot be one file"));
        return 2;
    }
    // Made before anything changes: a run whose changes could not be journalled does not start,
    // and a journal never takes the place of another file.
    std::unique_ptr<RunJournal> journal;
    if (!options->journal.isEmpty() && !options->dry_run) {
        auto created = RunJournal::create(
            options->journal,
            journal_header_for(options->output_dir, options->files, QStringLiteral(CORVANEL_VERSION)));
        if (const auto* error = std::get_if<file_ops::FileOpError>(&created)) {
            complain(QStringLiteral("cannot create the journal: ") + error->message);
            return 1;
        }
        journal = std::move(std::get<std::unique_ptr<RunJournal>>(created));
    }

    QFile records(options->records);
    if (!open_for_writing(records))
        return 1;
    if (options->dry_run)
        return dry_run(*options, records);

    int exit_code = 0;
    RenameThread worker(options->files, options->output_dir);
    worker.set_transfer_mode(options->move ? TransferMode::Move : TransferMode::Copy);
    worker.set_ocr_enabled(options->ocr);
    worker.set_title_mode(options->title);
    worker.set_name_style(options->style);
    worker.set_read_online_only(options->read_online_only);
    worker.set_jobs(jobs_of(*options));
    QObject::connect(&worker, &RenameThread::item_completed, &app, [&](const RenameResult& result) {
        if (records.write(json_line(to_json(result, options->title))) < 0)
            exit_code = 1;
        records.flush();
    });
    worker.set_journal(journal.get());
    QObject::connect(&worker, &RenameThread::finished_signal, &app, [&](const RenameStats& stats) {
        const OutcomeCounts counts {stats.success, stats.fail, stats.skip};
        if (records.write(json_line(summary_json(stats.total, counts))) < 0 || !records.flush())
            exit_code = 1;
    });
    QObject::connect(&worker, &QThread::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    worker.start();
    QCoreApplication::exec();
    worker.wait();
    if (const auto& failure = worker.journal_failure()) {
        complain(failure->message);
        return 1;
    }
    if (exit_code != 0)
        complain(QStringLiteral("writing %1 failed").arg(options->records));
    return exit_code;
}
