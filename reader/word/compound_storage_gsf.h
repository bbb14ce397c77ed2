#pragma once

#include "reader/word/compound_storage.h"

namespace word {

// Opens a compound file through libgsf. Built only where libgsf is.
std::unique_ptr<CompoundStorage> open_gsf_storage(const QString& path, QString& error);

} // namespace word
