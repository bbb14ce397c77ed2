#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What a .docx package says of its title outside the body: which paragraph styles mark a title,
// and the title of its core properties. Both read from XML already out of the archive; XML that
// is broken or cut counts as far as it is whole.
namespace word {

struct DocxStyles
{
    struct Style
    {
        bool title = false; // a Title or Heading 1 style: by its name, or by the outline level it has or inherits
        int size_half_points = 0; // its w:sz or the one it inherits; 0 when none is given
    };
    QHash<QString, Style> paragraph_styles; // by style id
    QString default_style_id; // the style of a paragraph that names none
    int default_size_half_points = 0; // from w:docDefaults

    // The style of the id (the default style for an empty id); a plain one when unknown.
    Style style(const QString& id) const;
};

DocxStyles parse_styles(const QByteArray& styles_xml);
// As parse_styles, for the styles of `style_ids` only (an empty id: the default style) and those
// they are based on; style() of any other id reads as plain. Most of a template's styles are
// never used, and skipping their XML unparsed is what makes this cheap.
DocxStyles parse_styles(const QByteArray& styles_xml, const QStringList& style_ids);
// As parse_styles(styles_xml, style_ids) from the first bytes of styles XML, when these hold all
// that the styles asked for need (the defaults, each style and those it is based on); nothing
// when the rest of the part may hold some of it. Word writes the styles a document uses early
// in the part, so most of a long template need not be inflated. Where an id is defined twice
// (which Word does not write), the first definition is taken, where the whole part takes the last.
std::optional<DocxStyles> parse_styles_from_start(const QByteArray& start, const QStringList& style_ids);
// dc:title of docProps/core.xml, whitespace at both ends removed.
QString parse_core_title(const QByteArray& core_xml);

} // namespace word
