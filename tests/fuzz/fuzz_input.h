#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The readers take paths, so each input is written to one file and read from there. The file
// lies in a private temporary folder (in memory where /dev/shm exists) and is rewritten for every input.
namespace fuzz_input {

// Makes the application object the readers' module search needs; call from LLVMFuzzerInitialize.
void initialise(int* argc, char*** argv);

// Writes the input to a file with the given extension and returns its path.
QString write(const uint8_t* data, size_t size, const char* extension);

} // namespace fuzz_input
