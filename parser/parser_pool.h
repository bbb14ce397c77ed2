#pragma once

#include "base/regular_file.h"
#include "parser/parse_protocol.h"
#include "parser/parser_process.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

// Several parser processes reading a batch's documents ahead of the worker, in parallel, while
// the worker takes their results strictly in list order, so that every name is decided as with
// one process. Each process has a thread of its own (a ParserProcess belongs to the thread that
// made it) and at most a window of documents is read ahead of the one the worker waits for. A
// crash, a timeout or a document over its budget costs that document, as with one process.
//
// What was read is only the document's if the document still is the file that was read: each
// result carries the identity of what stood at the path before and after the read, and take()
// reads the document again, in the caller's thread, when that is not the identity of the file
// the caller holds open. Made, used and destroyed on one thread, the worker's.
class ParserPool
{
public:
    // What one document of the list asks of its parser process.
    struct Request
    {
        QString path;
        bool title = false; // read_title_candidates, not read_first_line
        bool ocr = false;

        bool operator==(const Request& other) const
        {
            return path == other.path && title == other.title && ocr == other.ocr;
        }
    };

    // The reply to a request: `line` for a first-line request, `candidates` for a title request.
    struct Result
    {
        ParserProcess::Outcome line;
        ParserProcess::CandidatesOutcome candidates;
    };

    // One entry per document of the list, nullopt for those read elsewhere. `processes` parser
    // processes run `program` with `arguments` under `limits`, as ParserProcess does. `give_up`,
    // asked from the pool's threads too, ends the reads in progress (the window is closing).
    ParserPool(std::vector<std::optional<Request>> requests,
               int processes,
               const QString& program,
               const QStringList& arguments,
               const parse_protocol::Limits& limits,
               std::function<bool()> give_up = {});
    // The reads ahead are abandoned: their processes end and their results are dropped.
    ~ParserPool();
    ParserPool(const ParserPool&) = delete;
    ParserPool& operator=(const ParserPool&) = delete;

    // The result for the document at `index` (0-based in the list) asking `request`, the document
    // held open as `opened`; waits until it is read. Indices come in increasing order; results
    // for documents passed over are dropped. A request other than the one listed, or a result read
    // from another file than `opened`, is read now, in this thread. The reader's diagnostic lines
    // are written here, in list order, as one process writes them.
    Result take(int index, const Request& request, const regular_file::Identity& opened);

    int size() const { return int(m_threads.size()); }
    // As many processes as cores, at most 8, and no more than half the machine's memory holds at
    // `memory_bytes` each; at least one.
    static int default_size(qint64 memory_bytes = parse_protocol::MEMORY_LIMIT_BYTES);
    // How many documents are read ahead of the one the worker waits for, per process.
    static constexpr int AHEAD_PER_PROCESS = 2;

private:
    struct Read
    {
        Result result;
        std::optional<regular_file::Identity> identity; // the same before and after the read
    };
    void serve(); // one thread's loop
    Result read_here(const Request& request);
    bool giving_up() const;

    const std::vector<std::optional<Request>> m_requests;
    std::vector<int> m_listed; // indices of the documents with a request, in order
    const QString m_program;
    const QStringList m_arguments;
    const parse_protocol::Limits m_limits;
    const std::function<bool()> m_give_up;
    std::unique_ptr<ParserProcess> m_here; // for reading again, in the taking thread

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_next = 0; // the next position of m_listed to hand to a thread
    int m_wanted = 0; // the position the worker waits for or will ask next
    std::atomic<bool> m_abandoned {false};
    int m_window = 0; // positions read ahead of m_wanted at most
    std::map<int, Read> m_done; // by position in m_listed
    std::vector<std::unique_ptr<QThread>> m_threads;
};
