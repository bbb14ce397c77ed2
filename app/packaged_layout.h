#pragma once

#include <QString>

// Where an installed copy keeps its files, found from the folder of its own program files, so a
// package unpacked anywhere finds them without a working-directory trick.
namespace packaged_layout {

// The resource folder (share/corvanel beside bin/) of a copy whose program files lie in `base_dir`,
// cleaned of "..", or an empty text when there is none: the program runs from a build tree.
QString resource_dir(const QString& base_dir);

} // namespace packaged_layout
