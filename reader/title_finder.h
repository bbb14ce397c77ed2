#pragma once

#include "reader/title_candidates.h"

#include <QString>
#include <QVector>

#include <optional>

// Finds the title a person filing the document would read off it: what the document marks as its
// title first (a title style, the largest text near the top of the page), lines that are not
// titles passed over (secrecy marks, document numbers, dates, page numbers, running headers,
// "附件N", form lines, decoration rules, Markdown marks), a title wrapped over several lines
// joined back; a property title only when it is not junk; the first non-blank line when nothing
// looks like a title.
namespace title_finder {

// Where a name came from, as the preview tells it.
enum class Source { FirstLine, TitleStyle, LargestText, Property, Ocr };

// "首行", "标题样式", "最大字号", "文档属性", "OCR".
QString source_word(Source source);

struct Choice
{
    QString title;
    Source source = Source::FirstLine;
};

struct Found
{
    std::optional<Choice> chosen; // nothing when the document gives no line at all
    QVector<Choice>
        alternatives; // the other candidates found (first line, largest text, property title), none repeated
    bool fell_back = false; // nothing looked like a title: chosen is the first non-blank line as it is
};

Found find_title(const TitleCandidates& candidates);

// A line of a laid-out page (PDF, a recognised scan) without the gaps the layout puts between CJK
// text and Latin letters or digits ("2026 年", "使用 Python"): the page spaces them, nobody typed
// a space there. Gaps between CJK characters go too; other spaces stay.
QString close_layout_gaps(const QString& line);

// The first non-blank line, as the first-line mode takes it.
std::optional<QString> first_line(const TitleCandidates& candidates);

} // namespace title_finder
