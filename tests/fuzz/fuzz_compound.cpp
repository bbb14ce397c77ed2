// libFuzzer target: our compound-file reader on arbitrary bytes, and the .doc reader on top of it
// (Linux builds read .doc through libgsf, so fuzz_doc never reaches it). Every top-level stream a
// Word document may hold is opened and read whole; the sanitizers judge.
#include "reader/word/compound_file.h"
#include "reader/word/doc_binary_reader.h"
#include "tests/fuzz/fuzz_input.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_input::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz_input::write(data, size, ".doc");
    word::CompoundFile file;
    if (file.open(path)) {
        for (const char* name : {"WordDocument", "0Table", "1Table", "Data", "\005SummaryInformation"}) {
            QString error;
            const std::unique_ptr<word::CompoundStream> stream = file.open_stream(QLatin1String(name), error);
            if (!stream)
                continue;
            // A stream never claims more than the file holds.
            if (stream->size() < 0 || stream->size() > qint64(size))
                std::abort();
            QByteArray buffer(4096, Qt::Uninitialized);
            for (qint64 at = 0; at < stream->size(); at += buffer.size()) {
                if (!stream->read(at, std::min<qint64>(buffer.size(), stream->size() - at), buffer.data(), error))
                    break;
            }
        }
    }
    const word::DocFirstParagraph paragraph
        = word::read_doc_first_paragraph(path, word::MAX_DOC_PARAGRAPH_CHARS, word::CompoundFile::open_file);
    if (paragraph.status == word::DocFirstParagraph::Status::Failed && paragraph.error.isEmpty())
        std::abort();
    return 0;
}
