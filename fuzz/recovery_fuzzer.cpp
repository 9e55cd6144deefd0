// The whole recovery, scan to extraction, on the fuzzer's bytes taken as a mailbox file.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vantrel;
    std::vector<unsigned char> mailbox(data, data + size);
    MemoryFiles* files = nullptr;
    CDbx& engine = fuzz::FreshEngine(files, mailbox);
    engine.ScanFile(fuzz::kMailbox);
    engine.SortLinks();
    engine.FindChainHeads();
    engine.RecoverAll(fuzz::kMailbox);

    model::Recovery expected = model::Recover(mailbox);
    fuzz::Require(engine.chunkCount == expected.offsets.size(), "chunk count");
    fuzz::Require(std::equal(expected.offsets.begin(), expected.offsets.end(), engine.chunkOffsets.get()),
                  "chunk offsets");
    fuzz::Require(engine.heads == expected.heads, "heads");
    fuzz::RequireMessages(engine, *files, expected.messages);
    fuzz::RequireUntouched(*files, mailbox, expected.heads.size());
    return 0;
}
