#include "parser/parser_process.h"

#include "base/diagnostics.h"
#include "base/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <unistd.h>
#endif

namespace {

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// Every way a document can fail here is its budget spent or its parser gone.
Failure over_budget(const QString& path, const QString& message)
{
    return Failure {Failure::Kind::OverBudget, 0, message, QStringList {path}};
}

Failure unrecognised_reply(const QString& path)
{
    return over_budget(path, QStringLiteral("解析进程崩溃: 无法识别的回复: '%1'").arg(shown(path)));
}

} // namespace

ParserProcess::ParserProcess()
    : ParserProcess(default_program(), {}, parse_protocol::Limits {})
{
}

ParserProcess::ParserProcess(const QString& program, const QStringList& arguments, const parse_protocol::Limits& limits)
    : m_program(program)
    , m_arguments(arguments)
    , m_limits(limits)
{
}

ParserProcess::~ParserProcess()
{
    if (m_process) {
        // End of input asks it to go; one that does not is ended.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(1000))
            stop();
    }
    forget_process();
}

QString ParserProcess::default_program()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("corvanel-parser.exe");
#else
    const QString name = QStringLiteral("corvanel-parser");
#endif
    const QString beside = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(beside + QLatin1Char('/') + QStringLiteral(CORVANEL_PARSER_RELATIVE_DIR));
    for (const QString& dir : {beside, installed}) {
        const QString program = QDir(dir).filePath(name);
        if (QFileInfo(program).isFile())
            return program;
    }
    return QDir(beside).filePath(name); // missing: the failure then names where it was looked for first
}

std::optional<QString> ParserProcess::start()
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // OCR's OpenMP threads would take two to three times the processor for a few per cent of time;
    // the runtime reads the limit once, at its start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("OMP_THREAD_LIMIT")))
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    process->start(m_program, start_arguments());
    if (!process->waitForStarted())
        return QStringLiteral("无法启动解析进程: %1: '%2'").arg(process->errorString(), m_program);
#ifdef Q_OS_WIN
    // A job object of its own holds the process to the memory limit and ends it with us: the
    // process ends with the job's last handle, which is this one, not inheritable, so no other
    // child holds it open. Before it is in the job the process has no request yet, and without us
    // its input ends. The process handle reads its memory, also after it ended.
    m_process_handle = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ,
                                   FALSE,
                                   DWORD(process->processId()));
    m_job = CreateJobObjectW(nullptr, nullptr);
    if (m_job && m_process_handle) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info {};
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE
            | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        info.ProcessMemoryLimit = SIZE_T(m_limits.memory_bytes);
        // Windows 7 puts no process in a second job; the memory poll then still holds the limit,
        // and the process's own deadline ends a request that would outlive us.
        if (SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &info, sizeof info))
            AssignProcessToJobObject(m_job, m_process_handle);
    }
#endif
    m_process = std::move(process);
    return std::nullopt;
}

QStringList ParserProcess::start_arguments() const
{
    if (m_program != default_program())
        return m_arguments;
    parse_protocol::Options options;
    options.time_limit_ms = m_limits.time_ms;
#ifdef Q_OS_LINUX
    options.parent_pid = QCoreApplication::applicationPid();
#endif
    return m_arguments + parse_protocol::arguments(options);
}

void ParserProcess::stop()
{
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
    forget_process();
}

void ParserProcess::forget_process()
{
    m_process.reset();
#ifdef Q_OS_WIN
    if (m_job)
        CloseHandle(m_job);
    if (m_process_handle)
        CloseHandle(m_process_handle);
    m_job = nullptr;
    m_process_handle = nullptr;
#endif
}

qint64 ParserProcess::memory_in_use() const
{
#ifdef Q_OS_WIN
    // The peak of the memory committed to this process, which is what the job limits.
    PROCESS_MEMORY_COUNTERS counters {};
    counters.cb = sizeof counters;
    if (!m_process_handle || !K32GetProcessMemoryInfo(m_process_handle, &counters, sizeof counters))
        return 0;
    return qint64(counters.PeakPagefileUsage);
#else
    // The second field of statm is the resident set, in pages.
    QFile statm(QStringLiteral("/proc/%1/statm").arg(m_process->processId()));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields.at(1).toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
#endif
}

ParserProcess::Outcome
ParserProcess::read_first_line(const QString& path, const std::function<bool()>& give_up, bool ocr)
{
    m_said.clear();
    Outcome outcome;
    std::variant<parse_protocol::Reply, Failure> answer = ask(path, parse_protocol::request(path, ocr), give_up);
    if (auto* failure = std::get_if<Failure>(&answer)) {
        outcome.failure = std::move(*failure);
    } else {
        const parse_protocol::Reply& reply = std::get<parse_protocol::Reply>(answer);
        if (reply.kind == parse_protocol::Reply::Kind::Line) {
            outcome.line = reply.text;
            outcome.recognised_by_ocr = reply.recognised_by_ocr;
        } else if (reply.kind == parse_protocol::Reply::Kind::NoLine) {
            outcome.why = reply.why;
        } else {
            stop();
            outcome.failure = unrecognised_reply(path);
        }
    }
    outcome.said = std::exchange(m_said, QStringList());
    return outcome;
}

ParserProcess::CandidatesOutcome
ParserProcess::read_title_candidates(const QString& path, const std::function<bool()>& give_up, bool ocr)
{
    m_said.clear();
    CandidatesOutcome outcome;
    std::variant<parse_protocol::Reply, Failure> answer = ask(path, parse_protocol::title_request(path, ocr), give_up);
    if (auto* failure = std::get_if<Failure>(&answer)) {
        outcome.failure = std::move(*failure);
    } else {
        parse_protocol::Reply& reply = std::get<parse_protocol::Reply>(answer);
        if (reply.kind == parse_protocol::Reply::Kind::Candidates) {
            outcome.candidates = std::move(reply.candidates);
            outcome.why = reply.why;
        } else {
            stop();
            outcome.failure = unrecognised_reply(path);
        }
    }
    outcome.said = std::exchange(m_said, QStringList());
    return outcome;
}

std::variant<parse_protocol::Reply, Failure>
ParserProcess::ask(const QString& path, const QByteArray& request, const std::function<bool()>& give_up)
{
    const auto failed = [&path](const QString& message) { return over_budget(path, message); };
    if (!m_process || m_process->state() != QProcess::Running) {
        forget_process();
        if (const std::optional<QString> error = start())
            return failed(*error);
    }
    const QString shown_path = shown(path);
    if (m_process->write(request) != request.size()) {
        stop();
        return failed(QStringLiteral("解析进程崩溃: 无法发送请求: '%1'").arg(shown_path));
    }

    const QString memory_failure = QStringLiteral("超出内存限制: 解析所用内存超过 %1 MB: '%2'")
                                       .arg(megabytes(m_limits.memory_bytes), shown_path);
    const QString time_failure
        = QStringLiteral("超时: 解析超过 %1 秒: '%2'").arg(double(m_limits.time_ms) / 1000.0).arg(shown_path);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Most documents are answered within the first wait, before any limit needs checking.
        m_process->waitForReadyRead(parse_protocol::POLL_INTERVAL_MS);
        while (m_process->canReadLine()) {
            const parse_protocol::Reply reply = parse_protocol::parse_reply(m_process->readLine());
            switch (reply.kind) {
            case parse_protocol::Reply::Kind::Diagnostic:
                write_diagnostic_line(reply.text);
                m_said << reply.text;
                break;
            case parse_protocol::Reply::Kind::Line:
            case parse_protocol::Reply::Kind::NoLine:
            case parse_protocol::Reply::Kind::Candidates:
                return reply;
            case parse_protocol::Reply::Kind::MemoryLimit:
                stop();
                return failed(memory_failure);
            case parse_protocol::Reply::Kind::Invalid:
                stop();
                return unrecognised_reply(path);
            }
        }
        if (m_process->state() != QProcess::Running) {
            const bool over_memory = memory_in_use() >= m_limits.memory_bytes;
            const int code = m_process->exitCode();
            const bool crashed = m_process->exitStatus() == QProcess::CrashExit;
            forget_process();
            if (over_memory)
                return failed(memory_failure);
            // Its own deadline came first: this thread was held up.
            if (!crashed && code == parse_protocol::TIME_LIMIT_EXIT_CODE)
                return failed(time_failure);
            return failed(crashed
                              ? QStringLiteral("解析进程崩溃: '%1'").arg(shown_path)
                              : QStringLiteral("解析进程崩溃: 意外退出（退出码 %1）: '%2'").arg(code).arg(shown_path));
        }
        if (give_up && give_up()) {
            stop();
            return failed(QStringLiteral("已停止: '%1'").arg(shown_path));
        }
        if (timer.elapsed() > m_limits.time_ms) {
            stop();
            return failed(time_failure);
        }
        if (memory_in_use() > m_limits.memory_bytes) {
            stop();
            return failed(memory_failure);
        }
    }
}
