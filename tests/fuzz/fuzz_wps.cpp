// libFuzzer target: the .wps reader on arbitrary bytes. Nothing it returns is checked beyond the
// reader's own promise (a stripped, non-empty line or nothing); the sanitizers find the rest.
#include "base/unicode_text.h"
#include "reader/file_reader.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_input::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz_input::write(data, size, ".wps");
    const std::optional<QString> line = FileReader::_read_wps_first_line(path);
    if (line && (line->isEmpty() || unicode_text::strip(*line) != *line))
        std::abort();
    // The title candidates' reader walks further into the document.
    FileReader::_read_wps_title_candidates(path);
    return 0;
}
