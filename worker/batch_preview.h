#pragma once

#include "worker/name_fitting.h"
#include "worker/rename_plan.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ocr {
class OcrSession;
}

// The prediction for one document: the step a run would take, decided by the run's own code.
struct Prediction
{
    PlannedStep step;
    // A name the probe passed over is held by a file with the same bytes already: the run would
    // only add another copy under the next free number.
    bool duplicate = false;
    QString duplicate_of; // that file's name in the output directory
};

// The output directory as the earlier steps of the batch will have left it: a name an earlier
// document takes counts as taken, a name it gives up (renamed or moved away) as free.
class SimulatedDisk : public PathProbe
{
public:
    bool exists(const QString& path) const override;
    void apply(const PlannedStep& step);
    bool claimed_by_batch(const QString& path) const { return m_claimed.contains(path); }
    // The taken names that stand on the disk, as asked since the last call, in the order asked:
    // file names, since every name asked is one in the output directory.
    QStringList take_taken_on_disk();

private:
    QSet<QString> m_claimed;
    QSet<QString> m_freed;
    mutable QStringList m_taken_on_disk;
};

// Predicts a batch document by document, in list order, without changing any file: what a run
// over the same list, output directory and mode would do if nothing else changed the disk.
class BatchPreview
{
public:
    // With `ocr`, scanned PDFs are read by text recognition, as a run with OCR reads them.
    BatchPreview(const QStringList& file_list,
                 const QString& output_dir,
                 TransferMode mode,
                 bool ocr = false,
                 TitleMode title = TitleMode::FirstLine);
    ~BatchPreview();
    BatchPreview(const BatchPreview&) = delete;
    BatchPreview& operator=(const BatchPreview&) = delete;

    // Documents the parser process reads are read there, within their budget, as in a run: by one
    // process when their turn comes (`jobs` ≤ 1), or by `jobs` processes that read the list ahead.
    // They are started here and belong to the thread that calls this and next(); after
    // set_names(). `give_up` ends a parse early.
    void read_with(int jobs, std::function<bool()> give_up = {});
    // The same with another parser program or budget than the default.
    void read_with(int jobs,
                   std::function<bool()> give_up,
                   const QString& program,
                   const QStringList& arguments,
                   const parse_protocol::Limits& limits);
    // Per queued path, the name a person gave the document, as the run is given it; before next().
    void set_names(const QHash<QString, QString>& names) { m_names = names; }
    // How the names are formed, as the run is told; before next().
    void set_name_style(const NameStyle& style) { m_lines.style = style; }
    // Whether cloud placeholders are read (downloading them), as the run is told; before next().
    void set_read_online_only(bool read) { m_lines.read_online_only = read; }

    bool at_end() const { return m_next >= m_file_list.size(); }
    int size() const { return m_file_list.size(); }
    // The next document's prediction; only while !at_end().
    Prediction next();

private:
    const QStringList m_file_list;
    const QString m_output_dir;
    const TransferMode m_mode;
    const name_fitting::NameLimit m_limit;
    const bool m_output_dir_exists;
    std::unique_ptr<ocr::OcrSession> m_ocr;
    QHash<QString, QString> m_names;
    LineSource m_lines;
    std::unique_ptr<ParserProcess> m_parser; // what read_with() started
    std::unique_ptr<ParserPool> m_pool;
    SimulatedDisk m_disk;
    QHash<PathProbe::Digest, QStringList> m_taken_on_disk; // per plain new name: the taken names passed over
    int m_next = 0;
};

Q_DECLARE_METATYPE(Prediction)
