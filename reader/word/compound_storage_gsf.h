#pragma once

#include "reader/word/compound_storage.h"

namespace word {

// Opens a compound file through libgsf, in its module (built only where libgsf is); null with
// `error` set when the module is missing too.
std::unique_ptr<CompoundStorage> open_gsf_storage(const QString& path, QString& error);

} // namespace word
