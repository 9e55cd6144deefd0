// The whole recovery, scan to extraction, on the fuzzer's bytes taken as a mailbox file.
#include "fuzz_checks.h"

#include "engine/recovery_run.h"

#include <algorithm>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vantrel;
    std::vector<unsigned char> mailbox(data, data + size);
    // One file system and one run for all inputs, so that the engine's tables are taken once.
    static MemoryFiles files;
    static RecoveryRun run(files);
    // A fresh file system in the same place, which the engine refers to (its lock cannot be assigned).
    std::destroy_at(&files);
    std::construct_at(&files);
    files.AddFile(fuzz::kMailbox, mailbox);
    fuzz::EndedMessages observer;
    RunResult result = run.Run(RunRequest { fuzz::kMailbox, fuzz::kFolder }, observer);
    const CDbx* engine = run.Engine();
    fuzz::Require(engine != nullptr, "an engine for the run");

    model::Recovery expected = model::Recover(mailbox);
    bool signature = size >= 4 && model::Le32(mailbox, 0) == 0xFE12ADCFu;
    fuzz::Require(result.status == (signature ? RunStatus::Finished : RunStatus::NotMailbox), "status");
    fuzz::Require(
        engine->chunkCount() == expected.offsets.size() && result.chunkCount == engine->chunkCount(), "chunk count");
    fuzz::Require(std::ranges::equal(engine->chunkOffsets(), expected.offsets), "chunk offsets");
    fuzz::Require(std::ranges::equal(engine->heads(), expected.heads), "heads");
    fuzz::RequireMessages(*engine, files, observer.reports, expected.messages);
    fuzz::Require(result.headCount == expected.heads.size() && result.recoveredCount == expected.recovered,
        "counts of the result");
    fuzz::Require(result.brokenCount == expected.heads.size() - expected.recovered && result.failedCount == 0
            && result.unwrittenCount == 0 && !result.outputFull && !result.mailboxChanged,
        "outcomes of the result");
    fuzz::RequireUntouched(files, mailbox, expected.heads.size());
    return 0;
}
