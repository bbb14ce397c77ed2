#include "worker/preview_thread.h"

#include <QElapsedTimer>
#include <QScopeGuard>

namespace {

// A group goes out at this size or after this long, whichever comes first: few enough signals
// for 20,000 documents, soon enough that the first rows show at once.
constexpr int GROUP_SIZE = 200;
constexpr qint64 GROUP_MS = 50;

} // namespace

PreviewThread::PreviewThread(const QStringList& file_list,
                             const QString& output_dir,
                             TransferMode mode,
                             bool ocr,
                             TitleMode title,
                             int generation,
                             QObject* parent)
    : QThread(parent)
    , m_preview(std::make_unique<BatchPreview>(file_list, output_dir, mode, ocr, title))
    , m_generation(generation)
{
    qRegisterMetaType<QList<Prediction>>("QList<Prediction>");
}

void PreviewThread::run()
{
    // Freed here, on this thread, the last thing it does.
    const auto forget_batch = qScopeGuard([this] { m_preview.reset(); });
    // Hostile documents are read apart, as in a run; the processes are this thread's own.
    m_preview->read_with(m_jobs, [this] { return isInterruptionRequested(); });
    QList<Prediction> group;
    int first = 0;
    int done = 0;
    QElapsedTimer since_sent;
    since_sent.start();
    while (!m_preview->at_end()) {
        if (isInterruptionRequested())
            return;
        group.append(m_preview->next());
        ++done;
        if (group.size() >= GROUP_SIZE || since_sent.elapsed() >= GROUP_MS) {
            emit predicted(m_generation, first, group);
            group.clear();
            first = done;
            since_sent.restart();
        }
    }
    if (!group.isEmpty())
        emit predicted(m_generation, first, group);
    emit preview_complete(m_generation);
}
