// libFuzzer target: a PDF's first line through the parser process's own entry point, in this
// process, so the sanitizers see both PDF modules at work. Every reply must be one the program
// accepts, and the last one must end the exchange.
#include "parser/parse_protocol.h"
#include "parser/parse_service.h"
#include "tests/fuzz/fuzz_input.h"

#include <QList>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_input::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QList<QByteArray> replies;
    parse_service::answer(fuzz_input::write(data, size, ".pdf"),
                           [&replies](const QByteArray& reply) { replies << reply; });
    if (replies.isEmpty())
        std::abort();
    for (int i = 0; i < replies.size(); ++i) {
        const parse_protocol::Reply::Kind kind = parse_protocol::parse_reply(replies.at(i)).kind;
        const bool last = i + 1 == replies.size();
        if (kind == parse_protocol::Reply::Kind::Invalid || (kind == parse_protocol::Reply::Kind::Diagnostic) == last)
            std::abort();
    }
    return 0;
}
