#pragma once

#include "reader/title_candidates.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// OFD (GB/T 33190), page 1 as text: OFD.xml names the first document's root (DocBody/DocRoot),
// its Document.xml the first page's content (Pages/Page/@BaseLoc) and the templates it stands on;
// the page's and its templates' text objects (TextObject with Boundary, CTM, Size and TextCode
// X/Y/DeltaX/DeltaY) are placed on the page and read as a person reads the page, not in the
// order they were drawn: lines top to bottom, each left to right, the pieces of one line joined.
namespace ofd {

// Parts are inflated no further than these.
inline constexpr qint64 MAX_ROOT_BYTES = 1024 * 1024;
inline constexpr qint64 MAX_DOCUMENT_BYTES = 4 * 1024 * 1024;
inline constexpr qint64 MAX_CONTENT_BYTES = 16 * 1024 * 1024;

// One piece of text as placed on the page, in millimetres from its top left corner.
struct Run
{
    QString text;
    double x = 0; // left end
    double right = 0; // right end
    double baseline = 0;
    double size = 0; // font size as drawn
};

struct PageText
{
    QVector<TextLine> lines; // in reading order; sizes in points
    bool has_images = false; // the page draws images: a scan, when it has no text
};

// The text objects of a page's content (Content.xml), placed on the page; images noted.
QVector<Run> parse_content(const QByteArray& content_xml, bool& has_images, QString& error);
// The runs in reading order, as lines.
QVector<TextLine> lines_of(QVector<Run> runs);

struct Read
{
    PageText page;
    QString title; // DocInfo/Title of OFD.xml
    QString error; // set when a part that the page needs is missing or cannot be read
};

// Reads the package's parts through `part` (name without a leading "/", compared without case;
// nothing with `error` set, or empty for a missing part).
using PartReader = std::function<std::optional<QByteArray>(const QString& name, qint64 max_bytes, QString& error)>;
Read read(const PartReader& part);
// The same from the package at `path`.
Read read(const QString& path);

} // namespace ofd
