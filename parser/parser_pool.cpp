#include "parser/parser_pool.h"

#include "base/diagnostics.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <utility>

#ifdef Q_OS_WIN
// Its min and max macros would take the place of std::min and std::max below.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

class PoolThread : public QThread
{
public:
    explicit PoolThread(std::function<void()> work)
        : m_work(std::move(work))
    {
    }

protected:
    void run() override { m_work(); }

private:
    std::function<void()> m_work;
};

// The machine's physical memory in bytes; 0 when it cannot be told.
qint64 physical_memory()
{
#ifdef Q_OS_WIN
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return qint64(status.ullTotalPhys);
#else
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    // "MemTotal:       24567892 kB"
    const QByteArray first = meminfo.readLine();
    if (!first.startsWith("MemTotal:"))
        return 0;
    const QList<QByteArray> fields = first.simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() * 1024 : 0;
#endif
}

// What a document the batch stops at before its read began gets, in the words the process uses.
ParserPool::Result stopped(const ParserPool::Request& request)
{
    const Failure failure {Failure::Kind::OverBudget,
                           0,
                           QStringLiteral("已停止: '%1'").arg(shown(request.path)),
                           QStringList {request.path}};
    ParserPool::Result result;
    if (request.title)
        result.candidates.failure = failure;
    else
        result.line.failure = failure;
    return result;
}

const QStringList& said_of(const ParserPool::Result& result, bool title)
{
    return title ? result.candidates.said : result.line.said;
}

} // namespace

ParserPool::ParserPool(std::vector<std::optional<Request>> requests,
                       int processes,
                       const QString& program,
                       const QStringList& arguments,
                       const parse_protocol::Limits& limits,
                       std::function<bool()> give_up)
    : m_requests(std::move(requests))
    , m_program(program)
    , m_arguments(arguments)
    , m_limits(limits)
    , m_give_up(std::move(give_up))
{
    for (int i = 0; i < int(m_requests.size()); ++i) {
        if (m_requests[size_t(i)])
            m_listed.push_back(i);
    }
    // No more threads than documents to read: a batch of text files starts none.
    const int threads = std::min(std::max(processes, 1), int(m_listed.size()));
    m_window = AHEAD_PER_PROCESS * threads;
    for (int i = 0; i < threads; ++i) {
        m_threads.push_back(std::make_unique<PoolThread>([this] { serve(); }));
        m_threads.back()->start();
    }
}

ParserPool::~ParserPool()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_abandoned = true;
    }
    m_changed.notify_all();
    for (const std::unique_ptr<QThread>& thread : m_threads)
        thread->wait();
}

int ParserPool::default_size(qint64 memory_bytes)
{
    int processes = std::clamp(QThread::idealThreadCount(), 1, 8);
    const qint64 memory = physical_memory();
    if (memory > 0 && memory_bytes > 0)
        processes = int(std::clamp<qint64>(memory / 2 / memory_bytes, 1, processes));
    return processes;
}

bool ParserPool::giving_up() const
{
    return m_abandoned || (m_give_up && m_give_up());
}

void ParserPool::serve()
{
    // Made here: the process belongs to this thread, and on Linux ends with it.
    ParserProcess parser(m_program, m_arguments, m_limits);
    const std::function<bool()> give_up = [this] { return giving_up(); };
    for (;;) {
        int position = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(
                lock, [&] { return m_abandoned || m_next >= int(m_listed.size()) || m_next < m_wanted + m_window; });
            if (m_abandoned || m_next >= int(m_listed.size()))
                return;
            position = m_next++;
        }
        const Request& request = *m_requests[size_t(m_listed[size_t(position)])];
        Read read;
        if (giving_up()) {
            // Taken as it is: reading it again would start a process only to stop it.
            read.result = stopped(request);
            read.identity = regular_file::identity_at(request.path, true);
        } else {
            // Written by the worker when it takes the result, in list order.
            const DiagnosticCapture quiet(DiagnosticCapture::Reach::KeptHere);
            const std::optional<regular_file::Identity> before = regular_file::identity_at(request.path, true);
            if (request.title)
                read.result.candidates = parser.read_title_candidates(request.path, give_up, request.ocr);
            else
                read.result.line = parser.read_first_line(request.path, give_up, request.ocr);
            const std::optional<regular_file::Identity> after = regular_file::identity_at(request.path, true);
            if (before && after && *before == *after)
                read.identity = before;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done.emplace(position, std::move(read));
        }
        m_changed.notify_all();
    }
}

ParserPool::Result ParserPool::read_here(const Request& request)
{
    if (!m_here)
        m_here = std::make_unique<ParserProcess>(m_program, m_arguments, m_limits);
    Result result;
    if (request.title)
        result.candidates = m_here->read_title_candidates(request.path, m_give_up, request.ocr);
    else
        result.line = m_here->read_first_line(request.path, m_give_up, request.ocr);
    return result;
}

ParserPool::Result ParserPool::take(int index, const Request& request, const regular_file::Identity& opened)
{
    const auto listed = std::lower_bound(m_listed.begin(), m_listed.end(), index);
    const int position = int(listed - m_listed.begin());
    const bool as_listed = listed != m_listed.end() && *listed == index && *m_requests[size_t(index)] == request;
    std::optional<Read> read;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // What was read for the documents before it is not wanted any more.
        m_wanted = std::max(m_wanted, position);
        m_done.erase(m_done.begin(), m_done.lower_bound(position));
        m_changed.notify_all();
        if (as_listed) {
            m_changed.wait(lock, [&] { return m_done.count(position) > 0; });
            const auto done = m_done.find(position);
            read = std::move(done->second);
            m_done.erase(done);
            m_wanted = position + 1;
        }
    }
    m_changed.notify_all();
    // Another file stood at the path while it was read, or stands there now.
    if (!read || !read->identity || *read->identity != opened)
        return read_here(request);
    for (const QString& line : said_of(read->result, request.title))
        write_diagnostic_line(line);
    return std::move(read->result);
}
