// Extraction: each chain is followed through the mailbox and written as mail_N.eml.
#include "engine/recovery_run.h"
#include "support/case_name.h"
#include "support/held_file.h"
#include "support/mailbox_builder.h"
#include "support/recording_owner.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::testing {
namespace {

    // Keeps the run and its owner together with the result, so a test can still read the engine's
    // heads and the recorded calls once the run is over.
    struct Recovery {
        RecoveryRun run;
        RecordingOwner owner;
        RunResult result;

        const CDbx& engine() const { return *run.Engine(); }
        std::vector<uint32_t> Heads() const { return { engine().heads().begin(), engine().heads().end() }; }
        // Leaves out the calls of the earlier phases, so tests can state the extraction's progress
        // calls exactly.
        std::vector<std::string> ExtractionCalls() const { return owner.CallsSince(Phase::Recovering); }
    };

    // A whole run on the mailbox saved as `name` in `out`, with the message files written there too.
    std::unique_ptr<Recovery> RecoverSaved(
        const MailboxBuilder& mailbox, const TempFolder& out, const std::string& name = "box.dbx")
    {
        auto recovery = std::make_unique<Recovery>();
        // The mailbox lies in the same folder as the messages, which is why folder listings in
        // these tests also hold its name.
        mailbox.Save(out / name);
        recovery->result = recovery->run.Run({ (out / name).string(), out.Path().string() }, recovery->owner);
        return recovery;
    }

    // The mailbox gets the default name box.dbx, which no message file can have, so it never
    // stands in the way of one.
    std::unique_ptr<Recovery> Recover(const MailboxBuilder& mailbox, const TempFolder& out)
    {
        return RecoverSaved(mailbox, out);
    }

    TEST(ExtractTest, WritesTheDataOfEachChunkInChainOrder)
    {
        // 1,041 bytes: two full chunks of 512 and a last one of 17, so both a full block and a
        // partly used one are copied.
        std::string text = MessageText(512 + 512 + 17, 1);
        MailboxBuilder mailbox;
        // Stored out of order, with another chunk's place between them.
        mailbox.Chunk(10'000, 5'000, text.substr(0, 512))
            .Chunk(5'000, 20'000, text.substr(512, 512))
            .Chunk(20'000, 0, text.substr(1024));
        TempFolder out;
        auto run = Recover(mailbox, out);
        EXPECT_EQ(ReadFile(out / "mail_0.eml"), text);
        EXPECT_EQ(run->result.recoveredCount, 1u);
        EXPECT_EQ(run->owner.messages.back().outcome, MessageOutcome::Complete);
        // The range is set once to the number of messages, then the position moves once per
        // message, not per chunk: three chunks still give a single "pos 1".
        EXPECT_EQ(run->ExtractionCalls(), (std::vector<std::string> { "range 0 1", "pos 1" }));
    }

    TEST(ExtractTest, NamesFilesInTheOrderChainsStartAndWritesOnlyTheirData)
    {
        MailboxBuilder mailbox;
        std::vector<std::string> texts;
        for (size_t size : { 300, 1500, 1000 }) {
            // The size also seeds the text, so the three messages differ and a chunk taken from
            // the wrong chain would show.
            texts.push_back(MessageText(size, static_cast<unsigned>(size)));
        }
        // Chains interleaved: the second chain starts first in the file.
        mailbox.Chain({ 2000, 4000, 6000 }, texts[1]).Chain({ 3000, 5000 }, texts[2]).Chain({ 8000 }, texts[0]);
        TempFolder out;
        auto run = Recover(mailbox, out);
        // Numbers follow the offset of each chain's first chunk: 2,000, 3,000 and 8,000 become
        // mail_0, mail_1 and mail_2, whatever order the builder was given them in.
        EXPECT_EQ(ReadFile(out / "mail_0.eml"), texts[1]);
        EXPECT_EQ(ReadFile(out / "mail_1.eml"), texts[2]);
        EXPECT_EQ(ReadFile(out / "mail_2.eml"), texts[0]);
        EXPECT_EQ(run->result.recoveredCount, 3u);
        EXPECT_TRUE(run->owner.Incomplete().empty());
    }

    // One message whose chain goes wrong at its second chunk in the way the row says.
    struct BreakCase {
        const char* name;
        // Runs after both chunks are in place and before the mailbox is saved, so it can overwrite
        // single header fields or add chunks. It is a plain function pointer, so the rows' lambdas
        // cannot capture anything.
        void (*damage)(MailboxBuilder&);
        std::string written; // what mail_0.eml holds
        // True when message 0 must be reported complete. It says nothing of other heads that the
        // damage may create.
        bool counted;
    };

    // Constants at namespace scope, so the rows' lambdas can use them without a capture.
    constexpr size_t kFirst = 1000;
    constexpr size_t kSecond = 3000;

    class ChainEnds : public ::testing::TestWithParam<BreakCase> { };

    TEST_P(ChainEnds, KeepsWhatWasWrittenAndCountsOnlyWholeChains)
    {
        MailboxBuilder mailbox;
        mailbox.Chunk(kFirst, kSecond, "first|").Chunk(kSecond, 0, "second");
        GetParam().damage(mailbox);
        TempFolder out;
        auto run = Recover(mailbox, out);
        // Not exactly one: when the first chunk's link is turned away, nothing names the chunk at
        // 3,000 any more and it becomes a head of its own.
        ASSERT_GE(run->result.headCount, 1u);
        EXPECT_EQ(ReadFile(out / "mail_0.eml"), GetParam().written);
        const std::vector<uint32_t> incomplete = run->owner.Incomplete();
        // True when message 0 is not among the incomplete ones, which must agree with the row.
        EXPECT_EQ(std::find(incomplete.begin(), incomplete.end(), 0u) == incomplete.end(), GetParam().counted);
        // Each head ends up either recovered or incomplete, so the two counts add up to the heads
        // even when the damage made more of them.
        EXPECT_EQ(run->result.recoveredCount + incomplete.size(), run->result.headCount);
    }

    // The rows patch a chunk's header: block size at +4, data length at +8, next offset at +12,
    // data from +16. A link that leads to no valid chunk keeps "first|" and leaves the message
    // incomplete. A chunk at 32,500 has its data from 32,516: with the end at 32,800 all four
    // bytes of "tail" are there and the message is whole, with the end at 32,518 only "ta" is. In
    // the loop row the chain runs 500, 1,000, 3,000 and back to 1,000, where it stops, incomplete
    // though each chunk was written.
    INSTANTIATE_TEST_SUITE_P(Damage, ChainEnds,
        ::testing::Values(BreakCase { "Intact", [](MailboxBuilder&) {}, "first|second", true },
            BreakCase { "LinkPastTheEnd", [](MailboxBuilder& m) { m.Put32(kFirst + 12, 40'000); }, "first|", false },
            BreakCase { "LinkToPlainBytes", [](MailboxBuilder& m) { m.Put32(kSecond, 77); }, "first|", false },
            BreakCase { "OtherBlockSize", [](MailboxBuilder& m) { m.Put32(kSecond + 4, 1024); }, "first|", false },
            BreakCase { "TooMuchData", [](MailboxBuilder& m) { m.Put32(kSecond + 8, 513); }, "first|", false },
            BreakCase {
                "LinkAtTwoGibibytes", [](MailboxBuilder& m) { m.Put32(kFirst + 12, 0x80000000u); }, "first|", false },
            BreakCase { "EmptyChunkInside",
                [](MailboxBuilder& m) { m.Chunk(kFirst, 2000, "first|").Chunk(2000, kSecond, "", UINT32_MAX, 512, 0); },
                "first|second", true },
            BreakCase { "UnalignedLinkFollowed",
                [](MailboxBuilder& m) { m.Chunk(kSecond, 7002, "second|").Chunk(7002, 0, "odd"); }, "first|second|odd",
                true },
            BreakCase { "LastBlockCutAfterItsData",
                [](MailboxBuilder& m) { m.Chunk(32'500, 0, "tail").Resize(32'800).Put32(kFirst + 12, 32'500); },
                "first|tail", true },
            BreakCase { "LastChunkCutInItsData",
                [](MailboxBuilder& m) { m.Chunk(32'500, 0, "tail").Resize(32'518).Put32(kFirst + 12, 32'500); },
                "first|ta", false },
            BreakCase { "LoopBackIntoTheChain",
                [](MailboxBuilder& m) { m.Chunk(500, kFirst, "D|").Put32(kSecond + 12, kFirst); }, "D|first|second",
                false }),
        CaseName());

    TEST(ExtractTest, AnEmptyChunkInsideAChainMakesItsTailAHeadToo)
    {
        // The scan does not record a chunk without data, so nothing names the chunk after it.
        MailboxBuilder mailbox;
        // The link from 2,000 to 3,000 is still followed when the chain is written, so "b" comes
        // out twice: at the end of mail_0 and alone in mail_1.
        mailbox.Chunk(1000, 2000, "a").Chunk(2000, 3000, "", UINT32_MAX, 512, 0).Chunk(3000, 0, "b");
        TempFolder out;
        auto run = Recover(mailbox, out);
        EXPECT_EQ(run->Heads(), (std::vector<uint32_t> { 1000, 3000 }));
        EXPECT_EQ(ReadFile(out / "mail_0.eml"), "ab");
        EXPECT_EQ(ReadFile(out / "mail_1.eml"), "b");
    }

    // Two links name the chunk at 5,000. What one message has used is not closed to the next, so
    // the tail is written in full for both and both count as recovered.
    TEST(ExtractTest, MergingChainsBothGetTheSharedTail)
    {
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 5000, "one|").Chunk(2000, 5000, "two|").Chunk(5000, 0, "tail");
        TempFolder out;
        auto run = Recover(mailbox, out);
        EXPECT_EQ(ReadFile(out / "mail_0.eml"), "one|tail");
        EXPECT_EQ(ReadFile(out / "mail_1.eml"), "two|tail");
        EXPECT_EQ(run->result.recoveredCount, 2u);
    }

    // The chain runs 1,000, 2,000, 3,000 and then names 2,000 again. The walk must notice a chunk
    // it has already written, or it would never end; it stops there with "DAB".
    TEST(ExtractTest, AChainIntoALoopHoldsEachChunkOnce)
    {
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 2000, "D").Chunk(2000, 3000, "A").Chunk(3000, 2000, "B");
        TempFolder out;
        auto run = Recover(mailbox, out);
        // The chunks at 2,000 and 3,000 are both named by a link, so neither is a head.
        EXPECT_EQ(run->Heads(), std::vector<uint32_t> { 1000 });
        EXPECT_EQ(ReadFile(out / "mail_0.eml"), "DAB");
        // All the data was written, yet a chain that never reaches a next offset of 0 does not
        // count as recovered.
        EXPECT_EQ(run->result.recoveredCount, 0u);
    }

    // A message whose first chunk was lost can leave a chain that comes back on itself with nothing
    // leading into it: no head, so nothing of it is written unless asked; then it is written from
    // its chunk nearest the file's start, after the other messages, as incomplete.
    TEST(ExtractTest, LoopsWithoutAHeadAreCountedAndWrittenWhenAsked)
    {
        MailboxBuilder mailbox;
        // Cut into pieces of three bytes: "who" and "le". It is the one sound chain here, and so
        // the only one counted as recovered in both rounds.
        mailbox.Chain({ 1000, 2000 }, "whole", 3);
        // Starting from 3,000, the lowest of the three offsets, the links give 3,000, 4,000, 5,000
        // and so "ABC", although the builder was given "C" first.
        mailbox.Chunk(5000, 3000, "C").Chunk(3000, 4000, "A").Chunk(4000, 5000, "B"); // a loop of three
        mailbox.Chunk(6000, 6000, "S"); // a chunk that names itself
        // The chunk at 9,000 is named by none and leads into the loop, so this loop is reached
        // from a head: it is written as "FDE" in both rounds and is not among the counted loops.
        mailbox.Chunk(7000, 8000, "D").Chunk(8000, 7000, "E").Chunk(9000, 7000, "F"); // a loop with a head
        // The same mailbox is run with and without the request, each time into a fresh folder, so
        // files of the first round cannot satisfy the checks of the second.
        for (bool loops : { false, true }) {
            TempFolder out;
            mailbox.Save(out / "box.dbx");
            RecoveryRun run;
            RecordingOwner owner;
            RunRequest request { (out / "box.dbx").string(), out.Path().string() };
            request.loops = loops;
            const RunResult result = run.Run(request, owner);
            // The counts do not depend on the request: the loop of three and the chunk naming
            // itself make two loops with 3 + 1 = 4 chunks.
            EXPECT_EQ(result.loopCount, 2u);
            EXPECT_EQ(result.loopChunkCount, 4u);
            EXPECT_EQ(ReadFile(out / "mail_0.eml"), "whole");
            EXPECT_EQ(ReadFile(out / "mail_1.eml"), "FDE");
            // Heads are 1,000 and 9,000; when asked, the two loops are added behind them as 2 and
            // 3, so the numbers of the ordinary messages do not shift.
            EXPECT_EQ(result.headCount, loops ? 4u : 2u);
            EXPECT_EQ(out.List().size(), loops ? 5u : 3u); // the mailbox besides the messages
            if (loops) {
                EXPECT_EQ(ReadFile(out / "mail_2.eml"), "ABC");
                EXPECT_EQ(ReadFile(out / "mail_3.eml"), "S");
                // Message 1 is incomplete as well, since its chain also comes back on itself;
                // having a head does not make it whole.
                EXPECT_EQ(owner.Incomplete(), (std::vector<uint32_t> { 1, 2, 3 }));
            }
            EXPECT_EQ(result.recoveredCount, 1u);
        }
    }

    TEST(ExtractTest, OneBrokenChainAmongFiveLeavesTheOthersWhole)
    {
        MailboxBuilder mailbox;
        // Chain i has its chunks at 1,000 + 2,000 i and 2,000 + 2,000 i, each holding three bytes:
        // for i = 2 they are at 5,000 with "m2|" and at 6,000 with "end".
        for (size_t i = 0; i < 5; ++i) {
            mailbox.Chain(
                { 1000 + i * 2000, 2000 + i * 2000 }, std::string("m").append(std::to_string(i)).append("|end"), 3);
        }
        mailbox.Put32(6000 + 4, 1024); // the third chain's second chunk is no chunk any more
        TempFolder out;
        auto run = Recover(mailbox, out);
        // Still five: the chunk at 6,000 is not recognised any more, so it does not turn into a
        // sixth head when its chain breaks.
        ASSERT_EQ(run->result.headCount, 5u);
        EXPECT_EQ(ReadFile(out / "mail_2.eml"), "m2|");
        EXPECT_EQ(ReadFile(out / "mail_4.eml"), "m4|end");
        EXPECT_EQ(run->result.recoveredCount, 4u);
        EXPECT_EQ(run->owner.Incomplete(), std::vector<uint32_t> { 2 });
        EXPECT_EQ(run->owner.messages.back().outcome, MessageOutcome::Complete);
        // The position counts messages dealt with, not messages recovered, so it reaches 5
        // although one is broken.
        EXPECT_EQ(run->owner.calls.back(), "pos 5");
    }

    // A chain of a full chunk at 1,000 and a chunk at 1,528 that the file's end cuts.
    struct CutCase {
        const char* name;
        // The header keeps this full length even where the file ends earlier; the difference is
        // what makes the message incomplete.
        uint32_t length; // the cut chunk's dataLength
        uint32_t next; // the cut chunk's nextOffset
        // 16 + 100 means the whole header and 100 data bytes are left; 15 cuts into the header
        // itself.
        size_t end; // where the file ends, counted from the cut chunk
        bool lone; // the cut chunk is the chain's only one
        // Counts the whole message, so unless the chunk is alone it includes the 512 bytes of the
        // first chunk.
        uint64_t bytes; // bytes written
        MessageOutcome outcome;
        ChainBreak chainBreak;
    };

    // 1,000 + 16 bytes of header + 512 of block: the cut chunk follows the first one directly.
    constexpr size_t kCut = 1528;

    class CutChunk : public ::testing::TestWithParam<CutCase> { };

    // Every data byte in the file is written; the message is whole only when all its data is there.
    TEST_P(CutChunk, WritesTheDataThatIsInTheFile)
    {
        const CutCase& test = GetParam();
        std::string first = MessageText(512, 1);
        // Another seed than the first chunk's text, so bytes taken from the wrong chunk would not
        // match.
        std::string cut = MessageText(test.length, 2);
        MailboxBuilder mailbox;
        if (!test.lone) {
            mailbox.Chunk(1000, kCut, first);
        }
        // The chunk is placed whole and the file shortened afterwards, so the header describes a
        // block that the file no longer holds in full.
        mailbox.Chunk(kCut, test.next, cut).Resize(kCut + test.end);
        TempFolder out;
        auto run = Recover(mailbox, out);
        // A cut chunk can still be a head: a lone one starts its message at 1,528, otherwise the
        // head is the chunk at 1,000.
        ASSERT_EQ(run->Heads(), std::vector<uint32_t> { test.lone ? uint32_t { kCut } : 1000u });
        // Takes the first chunk's 512 bytes off the total to get the cut chunk's share: 612 leaves
        // 100, and 512 leaves nothing.
        std::string expected = (test.lone ? "" : first) + cut.substr(0, test.bytes - (test.lone ? 0 : 512));
        EXPECT_EQ(ReadFile(out / "mail_0.eml"), expected);
        ASSERT_EQ(run->owner.messages.size(), 1u);
        EXPECT_EQ(run->owner.messages[0].bytes, test.bytes);
        EXPECT_EQ(run->owner.messages[0].outcome, test.outcome);
        EXPECT_EQ(run->owner.messages[0].chainBreak, test.chainBreak);
        EXPECT_EQ(run->result.recoveredCount, test.outcome == MessageOutcome::Complete ? 1u : 0u);
    }

    // What counts is the data, not the block. With 300 bytes of data, an end at 16 + 300 is whole
    // and one at 16 + 299 is not; with 500, an end at 527 of the block's 528 bytes loses nothing.
    // In BlockCutAndLinkFollowed the data is all there, but the link names 1,528 + 528 = 2,056
    // while the file ends at 1,844, so the chain breaks after 812 bytes. A header that is cut, or
    // has no data behind it, adds nothing to the first 512.
    INSTANTIATE_TEST_SUITE_P(Ends, CutChunk,
        ::testing::Values(
            CutCase { "DataCut", 300, 0, 16 + 100, false, 612, MessageOutcome::ChainBroken, ChainBreak::PastEnd },
            CutCase {
                "LastByteOfDataCut", 300, 0, 16 + 299, false, 811, MessageOutcome::ChainBroken, ChainBreak::PastEnd },
            CutCase {
                "BlockCutAfterTheData", 300, 0, 16 + 300, false, 812, MessageOutcome::Complete, ChainBreak::None },
            CutCase { "LastByteOfBlockCut", 500, 0, 527, false, 1012, MessageOutcome::Complete, ChainBreak::None },
            CutCase { "BlockCutAndLinkFollowed", 300, kCut + 528, 16 + 300, false, 812, MessageOutcome::ChainBroken,
                ChainBreak::PastEnd },
            CutCase { "HeaderOnly", 300, 0, 16, false, 512, MessageOutcome::ChainBroken, ChainBreak::PastEnd },
            CutCase { "HeaderCut", 300, 0, 15, false, 512, MessageOutcome::ChainBroken, ChainBreak::PastEnd },
            CutCase { "LoneChunkCut", 300, 0, 16 + 100, true, 100, MessageOutcome::ChainBroken, ChainBreak::PastEnd },
            CutCase { "LoneChunkWhole", 300, 0, 16 + 300, true, 300, MessageOutcome::Complete, ChainBreak::None }),
        CaseName());

    TEST(ExtractTest, ReplacesAnOlderFileOfTheSameName)
    {
        TempFolder out;
        // Far longer than the new text, so bytes of the old file left behind the first three would
        // show.
        WriteFile(out / "mail_0.eml", std::vector<unsigned char>(5000, 'x'));
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "new");
        Recover(mailbox, out);
        EXPECT_EQ(ReadFile(out / "mail_0.eml"), "new");
    }

    TEST(ExtractTest, NoHeadsStillOpensTheMailboxAndSetsAnEmptyRange)
    {
        MailboxBuilder mailbox;
        TempFolder out;
        auto run = Recover(mailbox, out);
        EXPECT_EQ(run->result.status, RunStatus::Finished);
        EXPECT_EQ(run->result.recoveredCount, 0u);
        // An empty range is still announced, so an owner must cope with a maximum of 0; no
        // position follows it.
        EXPECT_EQ(run->ExtractionCalls(), std::vector<std::string> { "range 0 0" });
        EXPECT_EQ(out.List(), std::vector<std::string> { "box.dbx" });
    }

    TEST(ExtractTest, AMailboxHeldElsewhereWritesNothing)
    {
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "text");
        TempFolder out;
        mailbox.Save(out / "box.dbx");
        RecordingOwner owner;
        // Declared outside the block, because the result is checked after the holder has let go of
        // the file.
        RunResult result;
        {
            // Must live through the whole run; the block ends its hold before the folder is looked
            // at.
            HeldFile holder(out / "box.dbx");
            ASSERT_TRUE(holder.Held());
            result = RecoveryRun().Run({ (out / "box.dbx").string(), out.Path().string() }, owner);
        }
        EXPECT_EQ(result.status, RunStatus::CannotOpen);
        // The cause is passed on from the file layer, so the caller can tell a mailbox in use from
        // one that is missing.
        EXPECT_EQ(result.openError, FileError::InUse);
        EXPECT_TRUE(owner.phases.empty()) << "no phase begins";
        EXPECT_EQ(out.List(), std::vector<std::string> { "box.dbx" });
    }

    TEST(ExtractTest, AMessageFileThatCannotBeCreatedIsSkipped)
    {
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "one").Chunk(2000, 0, "two");
        TempFolder out;
        std::filesystem::create_directory(out / "mail_0.eml"); // a folder takes the first name
        auto run = Recover(mailbox, out);
        // The second message keeps its number: a file that could not be created leaves a gap, and
        // later messages do not move up.
        EXPECT_EQ(ReadFile(out / "mail_1.eml"), "two");
        EXPECT_EQ(run->result.recoveredCount, 1u);
        EXPECT_EQ(run->owner.Incomplete(), std::vector<uint32_t> { 0 });
        EXPECT_EQ(run->owner.messages[0].outcome, MessageOutcome::CannotCreate);
        EXPECT_EQ(run->owner.messages[0].error, FileError::IsFolder);
        // Such a message counts both as incomplete and as failed.
        EXPECT_EQ(run->result.failedCount, 1u);
    }

    TEST(ExtractTest, AMailboxNamedLikeAMessageFileIsNeverOverwritten)
    {
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "one").Chunk(2000, 0, "two");
        TempFolder out;
        // Message 0 would be written to the very file being read. The run holds the mailbox open,
        // so opening it for output is refused as in use, and only that message is lost.
        auto run = RecoverSaved(mailbox, out, "mail_0.eml");
        // Compared with the builder's bytes, so even a change that keeps the size would be
        // noticed.
        EXPECT_EQ(ReadFile(out / "mail_0.eml"), std::string(mailbox.Bytes().begin(), mailbox.Bytes().end()));
        EXPECT_EQ(ReadFile(out / "mail_1.eml"), "two");
        EXPECT_EQ(run->owner.Incomplete(), std::vector<uint32_t> { 0 });
        EXPECT_EQ(run->owner.messages[0].error, FileError::InUse);
    }

    TEST(ExtractTest, AStopEndsThePhaseBeforeTheNextMessage)
    {
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "one").Chunk(2000, 0, "two");
        TempFolder out;
        mailbox.Save(out / "box.dbx");
        std::stop_source stop;
        RecordingOwner owner;
        // Asks for the stop as the recovering phase begins, when the scan has already found its
        // heads but no message has been started. The callback refers to the stop source, which
        // therefore has to outlive the run.
        owner.onPhase = [&stop](Phase phase) {
            if (phase == Phase::Recovering) {
                stop.request_stop();
            }
        };
        RunResult result
            = RecoveryRun().Run({ (out / "box.dbx").string(), out.Path().string() }, owner, stop.get_token());
        EXPECT_EQ(result.status, RunStatus::Stopped);
        // Both heads are known but neither was begun, so they are reported as unwritten, not as
        // incomplete.
        EXPECT_EQ(result.unwrittenCount, 2u);
        EXPECT_TRUE(owner.messages.empty());
        // No empty mail_0.eml either: the stop is looked at before the first message file is
        // opened.
        EXPECT_EQ(out.List(), std::vector<std::string> { "box.dbx" });
    }

} // namespace
} // namespace vantrel::testing
