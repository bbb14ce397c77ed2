// corvanel-parser: the parser process. Reads the first lines of documents on request, one at a
// time, as the protocol in parser/parse_protocol.h describes. Started by the program, not by people.

#include "parser/parse_protocol.h"
#include "parser/parse_service.h"
#include "reader/ocr/ocr_session.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN // no winsock: its send() would hide ours
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

constexpr const char* USAGE = "usage: corvanel-parser [--time-limit-ms N] [--parent-pid PID]\n";

// At once, from any thread. On Windows not by _Exit, which runs the libraries' detach code after
// the other threads are stopped, and that code can wait for a lock one of them held.
[[noreturn]] void end_process(int code)
{
#ifdef Q_OS_WIN
    TerminateProcess(GetCurrentProcess(), UINT(code));
#endif
    std::_Exit(code);
}

#ifdef Q_OS_LINUX
// Ends this process with the program. The kernel signals when the thread that started it ends, not
// the program; that is the thread a ParserProcess belongs to (the one running the batch or the
// preview), and it stops this process before it ends, so the signal never comes early.
void end_with_parent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, static_cast<unsigned long>(SIGKILL));
    // Gone before it could be asked: this process has another parent already.
    if (::getppid() != parent)
        end_process(2);
}
#endif

// Ends the process when a request runs past its time limit and margin: the program normally ends
// it first, but it may be gone, or held up, and on Windows 7 this process may be outside its job.
class Deadline
{
public:
    explicit Deadline(int limit_ms)
        : m_allowed(std::chrono::milliseconds(limit_ms) + std::chrono::milliseconds(parse_protocol::DEADLINE_MARGIN_MS))
        , m_thread([this] { watch(); })
    {
    }
    ~Deadline()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_one();
        m_thread.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    void start()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_end = std::chrono::steady_clock::now() + m_allowed;
        }
        m_changed.notify_one();
    }

    // Its replies are sent. Under the lock, so a request answered in time is never cut.
    void stop()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_end.reset();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            if (!m_end)
                m_changed.wait(lock);
            else if (std::chrono::steady_clock::now() < *m_end)
                m_changed.wait_until(lock, *m_end);
            else
                end_process(parse_protocol::TIME_LIMIT_EXIT_CODE);
        }
    }

    const std::chrono::milliseconds m_allowed;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::chrono::steady_clock::time_point> m_end;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts on the members above
};

int reply_fd = -1;

void send(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
#ifdef Q_OS_WIN
        const int written = _write(reply_fd, data, unsigned(left));
#else
        const ssize_t written = ::write(reply_fd, data, size_t(left));
#endif
        if (written <= 0)
            std::_Exit(2); // the program is gone
        data += written;
        left -= written;
    }
}

// Called when an allocation fails at the limit: say so while it can, then go, leaving no half
// state behind for the next document.
void out_of_memory()
{
    static const char reply[] = "{\"limit\":\"memory\"}\n";
#ifdef Q_OS_WIN
    _write(reply_fd, reply, unsigned(sizeof reply - 1));
#else
    [[maybe_unused]] const ssize_t ignored = ::write(reply_fd, reply, sizeof reply - 1);
#endif
    std::_Exit(3);
}

// The replies get standard output to themselves. Diagnostic lines travel in the replies, so what
// is still written to standard output (those lines again, anything a library prints there) is
// dropped; standard error stays the program's.
void take_standard_output()
{
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    reply_fd = _dup(_fileno(stdout));
    const int nowhere = _open("NUL", _O_WRONLY);
    _dup2(nowhere, _fileno(stdout));
#else
    reply_fd = ::dup(STDOUT_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY);
    ::dup2(nowhere, STDOUT_FILENO);
#endif
}

#ifndef Q_OS_WIN
unsigned long long page_size = 4096; // read at start: sysconf is not async-signal-safe

// Whether the address space is near its limit, the budget's or one set from outside: within what
// a growing buffer asks for at once. Async-signal-safe: system calls only.
bool near_address_space_limit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0)
        return false;
    char text[32] = {};
    const ssize_t got = ::read(statm, text, sizeof text - 1);
    ::close(statm);
    unsigned long long pages = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + unsigned(text[i] - '0');
    const unsigned long long used = pages * page_size;
    const unsigned long long margin = std::max<unsigned long long>(16ULL * 1024 * 1024, limit.rlim_cur / 4);
    return used + margin >= limit.rlim_cur;
}

// Some libraries abort when an allocation is refused instead of throwing (Poppler's allocator
// prints "Out of memory"): near the limit that is the budget spent, not a crash.
void on_abort(int)
{
    if (near_address_space_limit())
        out_of_memory();
    ::signal(SIGABRT, SIG_DFL);
    ::raise(SIGABRT);
}
#endif

// A far backstop for allocations that are reserved but never touched, which resident memory does
// not show: the address space may grow by four budgets beyond what the process maps at start.
// Sanitizers reserve terabytes of shadow memory, so it is left out under them. On Windows the
// program's job object does this.
void limit_address_space()
{
#if !defined(Q_OS_WIN) && !defined(CORVANEL_SANITIZED)
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    if (pages <= 0)
        return;
    rlimit limit {};
    limit.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(4 * parse_protocol::MEMORY_LIMIT_BYTES);
    limit.rlim_max = RLIM_INFINITY;
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const std::optional<parse_protocol::Options> options = parse_protocol::options_of(arguments);
    if (!options) {
        std::fputs(USAGE, stderr);
        return 1;
    }
#ifdef Q_OS_LINUX
    end_with_parent(options->parent_pid > 0 ? pid_t(options->parent_pid) : ::getppid());
#endif
#ifndef Q_OS_WIN
    // With TZ unset, the C library checks /etc/localtime again at every local-time conversion, and
    // libzip converts the time of every entry of each archive it opens: a dozen checks a document.
    // Named once, the zone is read once for the process's life, which is one batch.
    ::setenv("TZ", ":/etc/localtime", /*overwrite=*/0);
#endif
#ifdef Q_OS_WIN
    // A document that crashes the parser must end the process at once: no error dialog waits for
    // a click (Windows Error Reporting, Wine's debugger), so the worker sees the crash and goes on.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
    QCoreApplication app(argc, argv); // the PDF modules are found beside the executable
    take_standard_output();
    Deadline deadline(options->time_limit_ms); // its thread's stack is not the documents' budget
    limit_address_space();
    std::set_new_handler(out_of_memory);
#ifndef Q_OS_WIN
    page_size = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
    ::signal(SIGABRT, on_abort);
#endif

    // Made on the first OCR request; its models stay loaded for the process's life.
    std::optional<ocr::OcrSession> ocr;
    QByteArray request;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c != '\n') {
            request.append(char(c));
            continue;
        }
        const std::optional<QString> path = parse_protocol::path_of_request(request);
        const bool wants_ocr = parse_protocol::ocr_requested(request);
        const bool wants_title = parse_protocol::title_requested(request);
        request.clear();
        if (!path)
            return 1;
        deadline.start(); // loading the OCR models is the request's time too
        if (wants_ocr && !ocr)
            ocr.emplace();
        if (wants_title)
            parse_service::answer_title(*path, send, wants_ocr ? &*ocr : nullptr);
        else
            parse_service::answer(*path, send, wants_ocr ? &*ocr : nullptr);
        deadline.stop();
    }
    return 0;
}
