// The PST writer's input side: the fuzzer's bytes taken as one message, read by the MIME
// reader and written into a PST in memory, which our structure checker must find whole.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "memory_pst_output.h"
#include "pst/pst_writer.h"
#include "pst_checker.h"

using namespace vantrel::pst;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryPstOutput output;
    PstWriter writer(output, "Fuzz", {});
    PstMessage message = MessageFromMime(std::span(data, size));
    message.cut = size % 2 == 1;
    const size_t folder = writer.AddFolder(message.subject);
    if (!writer.AddMessage(folder, message) || !writer.Finish())
        std::abort();
    const PstChecker checker(output.bytes);
    for (const std::string& problem : checker.Problems())
        std::fprintf(stderr, "pst fuzzer: %s\n", problem.c_str());
    if (!checker.Problems().empty())
        std::abort();
    return 0;
}
