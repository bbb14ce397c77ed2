#pragma once

#include "reader/title_finder.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <optional>

// What became of a document. Inside the program a status is this; the words a person reads are
// made where records are shown, written or exported (status_word).
enum class RenameStatus { Success, Skipped, Failed };

// "成功", "跳过" or "失败".
QString status_word(RenameStatus status);

// The outcome for one document, sent from the worker to the window by value.
struct RenameResult
{
    int index = 0; // position in the worker's list, from 1
    QString original_name; // last component of the queued path
    RenameStatus status = RenameStatus::Failed;
    QString first_line; // the line as read, "（空）" without one, "无法读取" on failure
    QString new_name; // name after the step; the current name unless it succeeded
    QString reason; // why it was skipped or failed; empty on success
    bool success = false; // true exactly when status is Success
    bool first_line_by_ocr = false; // the line was recognised from a scanned page: a person should check it
    // Beside the fixed reason: the reader's or the system's own words about a skip, such as
    // "Permission denied"; empty when there are none. The report and the records file leave it out.
    QString detail {};
    // In the title mode: where the name came from, and the other titles the document offers. The
    // first-line mode leaves both empty.
    std::optional<title_finder::Source> title_source {};
    QVector<title_finder::Choice> title_alternatives {};
    // The person named the document before the run: first_line holds the name they gave, and
    // title_source stays empty.
    bool name_set_by_user = false;
};

// The reason of a record whose first line was recognised by OCR (alone on success).
inline const QString OCR_REASON = QStringLiteral("首行由OCR识别，请核对");

// The summary of one batch. total == success + fail + skip == results.size().
struct RenameStats
{
    int total = 0;
    int success = 0;
    int fail = 0;
    int skip = 0;
    QList<RenameResult> results;
};

namespace rename_status {
inline constexpr RenameStatus SUCCESS = RenameStatus::Success;
inline constexpr RenameStatus SKIPPED = RenameStatus::Skipped;
inline constexpr RenameStatus FAILED = RenameStatus::Failed;
} // namespace rename_status

// Registers both records for queued connections; safe to call more than once.
void register_rename_meta_types();

// Successes, failures and skips, as the statistics line and the report count them.
struct OutcomeCounts
{
    int success = 0;
    int fail = 0;
    int skip = 0;

    void add(const RenameResult& record);
};
OutcomeCounts count_outcomes(const QList<RenameResult>& results);

Q_DECLARE_METATYPE(RenameResult)
Q_DECLARE_METATYPE(RenameStats)
Q_DECLARE_METATYPE(RenameStatus)
