// The engine against a plain model of a recovery, on damaged mailboxes that differ from
// seed to seed: every message file byte for byte, and both counts.
#include "reliability/damaged_mailbox.h"
#include "reliability/memory_run.h"
#include "support/mailbox_builder.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    constexpr uint32_t kMailboxes = 300;

    void ExpectSameRecovery(const std::vector<unsigned char>& mailbox)
    {
        model::Recovery expected = model::Recover(mailbox);
        MemoryRun run(mailbox);
        RunResult result = run.All();
        ASSERT_EQ(result.status, RunStatus::Finished);
        const CDbx& engine = run.Engine();
        ASSERT_EQ(engine.chunkCount(), expected.offsets.size());
        EXPECT_TRUE(std::equal(expected.offsets.begin(), expected.offsets.end(), engine.chunkOffsets().begin()));
        ASSERT_TRUE(
            std::equal(expected.heads.begin(), expected.heads.end(), engine.heads().begin(), engine.heads().end()));
        EXPECT_EQ(result.headCount, expected.heads.size());
        EXPECT_EQ(result.recoveredCount, expected.recovered);
        EXPECT_EQ(result.recoveredCount + result.brokenCount, result.headCount) << "every other message is broken";
        for (uint32_t i = 0; i < expected.heads.size(); ++i) {
            EXPECT_TRUE(run.Message(i) == Text(expected.messages[i].data))
                << MessageFileName(i) << ": " << run.Message(i).size() << " bytes, the model has "
                << expected.messages[i].data.size();
        }
        EXPECT_EQ(run.files.Paths().size(), expected.heads.size() + 1) << "no file but the messages appears";
        run.ExpectMailboxSafe();
    }

    TEST(Differential, EngineMatchesThePlainModelOnDamagedMailboxes)
    {
        uint32_t heads = 0;
        uint32_t recovered = 0;
        for (uint32_t seed = 1; seed <= kMailboxes; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            std::vector<unsigned char> mailbox = DamagedMailbox(seed);
            ExpectSameRecovery(mailbox);
            model::Recovery expected = model::Recover(mailbox);
            heads += static_cast<uint32_t>(expected.heads.size());
            recovered += expected.recovered;
            if (HasFatalFailure()) {
                return;
            }
        }
        // The generator must produce both kinds of outcome, or the comparison proves little.
        EXPECT_GT(recovered, kMailboxes);
        EXPECT_GT(heads - recovered, kMailboxes / 4);
    }

    // The model itself, on cases whose answer is known by hand, so that agreeing with it
    // means something.
    TEST(Differential, ModelGivesTheKnownAnswers)
    {
        MailboxBuilder box(32'792 + 32'768 + 4);
        box.Chain({ 1000, 5000 }, MessageText(900, 1)); // whole
        box.Chunk(7000, 8000, "ab").Chunk(8000, 9002, "cd").Chunk(9002, 0, "ef"); // unaligned link, followed
        box.Chunk(11'000, 12'000, "x").Chunk(12'000, 11'000, "y"); // a loop nothing leads into
        box.Chunk(13'000, 14'000, "p").Chunk(14'000, 15'000, "q").Chunk(15'000, 14'000, "r"); // runs into a loop
        box.Chunk(32'764, 0x80000000u, "seam"); // across the step; link past 2 GiB
        box.Chunk(65'536, 0, "z").Resize(32'792 + 32'768 + 4); // the short last window, one candidate
        model::Recovery result = model::Recover(box.Bytes());
        EXPECT_EQ(result.heads, (std::vector<uint32_t> { 1000, 7000, 13'000, 32'764, 65'536 }));
        ASSERT_EQ(result.messages.size(), 5u);
        EXPECT_EQ(Text(result.messages[0].data), MessageText(900, 1));
        EXPECT_EQ(Text(result.messages[1].data), "abcdef");
        EXPECT_EQ(Text(result.messages[2].data), "pqr");
        EXPECT_EQ(Text(result.messages[3].data), "seam");
        EXPECT_EQ(Text(result.messages[4].data), "z"); // its data lies whole in the 28 bytes left
        EXPECT_EQ(result.recovered, 3u);
        ExpectSameRecovery(box.Bytes());
    }

} // namespace
} // namespace vantrel::testing
