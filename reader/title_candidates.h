#pragma once

#include <QString>
#include <QVector>

// What a document offers as its title: its first lines in reading order, with what the format
// says of each, and the title its properties give. Filled by the readers, weighed by
// title_finder.h.
struct TextLine
{
    QString text; // one line (or paragraph) as read, whitespace at both ends removed
    double font_size = 0; // in points, as the page draws it; 0 where the format tells none
    bool title_style = false; // the document marks it as its title (Title or Heading 1 style)
};

struct TitleCandidates
{
    QVector<TextLine> lines; // from the start of the document, blank lines included as empty texts
    QString property_title; // docProps/core.xml's title, a PDF's Info Title; empty when none
    bool recognised_by_ocr = false; // the lines come from recognising a scanned page
};
