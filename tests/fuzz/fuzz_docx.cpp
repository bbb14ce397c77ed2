// libFuzzer target: the .docx reader on arbitrary bytes. Nothing it returns is checked beyond the
// reader's own promise (a stripped, non-empty line or nothing); the sanitizers find the rest.
#include "reader/file_reader.h"
#include "base/unicode_text.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_input::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QString> line = FileReader::_read_docx_first_line(fuzz_input::write(data, size, ".docx"));
    if (line && (line->isEmpty() || unicode_text::strip(*line) != *line))
        std::abort();
    return 0;
}
