// Failures around the engine end the message they hit, keep what was written, and leave
// the rest of the run alone.
#include "reliability/memory_run.h"
#include "support/mailbox_builder.h"
#include "support/recording_owner.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Three messages far enough apart that each chunk below needs a read of its own:
    // A at 1,000 and 1,528; B at 70,000 and 150,000; C at 220,000.
    constexpr uint32_t kSecondOfB = 150'000;
    const std::string kA = MessageText(700, 1);
    const std::string kB = MessageText(1000, 2);
    const std::string kC = MessageText(300, 3);

    std::vector<unsigned char> ThreeMessages()
    {
        MailboxBuilder box(230'000);
        box.Chain({ 1000, 1528 }, kA).Chain({ 70'000, kSecondOfB }, kB).Chain({ 220'000 }, kC);
        return box.Bytes();
    }

    // Scans and analyses without faults, so that a fault set up afterwards hits only the
    // extraction.
    struct ExtractionFaultTest : ::testing::Test {
        ExtractionFaultTest()
            : run(ThreeMessages())
        {
            run.Scan();
            run.Analyse();
        }

        uint64_t ReadsAt(uint64_t offset) const
        {
            uint64_t n = 0;
            for (const FileEvent& event : run.files.events) {
                n += event.op == FileOp::Read && event.offset == offset ? 1 : 0;
            }
            return n;
        }

        void ExpectOutcome(const std::string& b, uint32_t recovered)
        {
            EXPECT_EQ(run.Message(0), kA);
            EXPECT_EQ(run.Message(1), b);
            EXPECT_EQ(run.Message(2), kC) << "the phase goes on after a failed message";
            EXPECT_EQ(run.Engine().recoveredCount(), recovered);
            std::vector<uint32_t> incomplete;
            if (recovered == 2) {
                incomplete.push_back(1);
            }
            EXPECT_EQ(run.Incomplete(), incomplete);
            run.ExpectMailboxSafe();
        }

        MemoryRun run;
    };

    TEST_F(ExtractionFaultTest, FixtureHasThreeHeadsAndNeedsOneReadPerChunk)
    {
        ASSERT_EQ(std::vector<uint32_t>(run.Engine().heads().begin(), run.Engine().heads().end()),
            (std::vector<uint32_t> { 1000, 70'000, 220'000 }));
        run.Extract();
        ExpectOutcome(kB, 3);
        EXPECT_EQ(ReadsAt(kSecondOfB), 1u);
    }

    // Up to three failures of the same read are tried again; the fourth ends the message
    // after its first chunk, whose data stays in the file.
    struct RetryCase {
        const char* name;
        uint64_t failures;
        bool recovered;
    };

    void PrintTo(const RetryCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class ReadRetryTest : public ExtractionFaultTest, public ::testing::WithParamInterface<RetryCase> { };

    TEST_P(ReadRetryTest, FailedReadIsTriedAgainAtMostThreeTimes)
    {
        run.files.faults.failReadsFrom = run.Reads() + 3; // A, first of B, then second of B
        run.files.faults.failReadCount = GetParam().failures;
        run.Extract();
        EXPECT_EQ(ReadsAt(kSecondOfB), 4u);
        ExpectOutcome(GetParam().recovered ? kB : kB.substr(0, 512), GetParam().recovered ? 3 : 2);
    }

    INSTANTIATE_TEST_SUITE_P(Retries, ReadRetryTest,
        ::testing::Values(RetryCase { "ThreeFailuresThenSuccess", 3, true }, RetryCase { "FourFailures", 4, false }),
        [](const auto& test) { return std::string(test.param.name); });

    TEST_F(ExtractionFaultTest, ReadThatAlwaysFailsAtOneOffsetEndsOnlyThatMessage)
    {
        run.files.faults.badOffset = kSecondOfB + 100;
        run.Extract();
        EXPECT_EQ(ReadsAt(kSecondOfB), 4u) << "tried once and again three times, then given up";
        ExpectOutcome(kB.substr(0, 512), 2);
    }

    // A read that brings fewer bytes than a chunk is the end of the file: the message ends
    // there. One that still holds the whole chunk changes nothing.
    // B's second chunk holds 488 data bytes; a short read brings `bytes` of its 528.
    struct ShortCase {
        uint32_t bytes;
        size_t kept; // bytes of B in its file
        bool recovered;
    };

    void PrintTo(const ShortCase& c, std::ostream* out)
    {
        *out << c.bytes << " bytes";
    }

    class ShortReadTest : public ExtractionFaultTest, public ::testing::WithParamInterface<ShortCase> { };

    // A short read is where the file ends: the data bytes that came are kept, and the message
    // is whole only when all of its data came.
    TEST_P(ShortReadTest, ShortReadKeepsTheDataThatCameAndEndsTheMessageUnlessItIsWhole)
    {
        run.files.faults.shortRead = run.Reads() + 3;
        run.files.faults.shortReadBytes = GetParam().bytes;
        run.Extract();
        EXPECT_EQ(ReadsAt(kSecondOfB), 1u) << "a short read is not tried again";
        ExpectOutcome(kB.substr(0, GetParam().kept), GetParam().recovered ? 3 : 2);
    }

    INSTANTIATE_TEST_SUITE_P(Lengths, ShortReadTest,
        ::testing::Values(ShortCase { 0, 512, false }, ShortCase { 15, 512, false }, ShortCase { 16, 512, false },
            ShortCase { 116, 612, false }, ShortCase { 503, 999, false }, ShortCase { 504, 1000, true },
            ShortCase { 527, 1000, true }, ShortCase { 528, 1000, true }));

    // A write that fails keeps what reached the file and leaves the message uncounted.
    struct WriteCase {
        const char* name;
        bool failB; // every write to mail_1 fails
        uint64_t diskSpace;
        bool shortSucceeds;
        const char* bKept; // "all", "none", "prefix" or "missing"
        const char* cKept;
        uint32_t recovered;
        FileError bError;
        MessageOutcome cOutcome;
    };

    void PrintTo(const WriteCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class WriteFaultTest : public ExtractionFaultTest, public ::testing::WithParamInterface<WriteCase> { };

    std::string Kept(const std::string& text, const char* how, size_t prefix)
    {
        std::string kept = how;
        return kept == "all" ? text : kept == "none" ? "" : kept == "missing" ? "(missing)" : text.substr(0, prefix);
    }

    TEST_P(WriteFaultTest, FailedOrShortWriteEndsTheMessageAndKeepsWhatWasWritten)
    {
        const WriteCase& c = GetParam();
        if (c.failB) {
            run.files.faults.failWritesTo.insert(OutPath(1));
        }
        run.files.faults.diskSpace = c.diskSpace;
        run.files.faults.shortWriteSucceeds = c.shortSucceeds;
        run.Extract();
        EXPECT_EQ(run.Message(0), kA);
        EXPECT_EQ(run.Message(1), Kept(kB, c.bKept, 100));
        EXPECT_EQ(run.Message(2), Kept(kC, c.cKept, 0));
        EXPECT_EQ(run.Engine().recoveredCount(), c.recovered);
        ASSERT_EQ(run.log.messages.size(), 3u);
        EXPECT_EQ(run.log.messages[1].outcome, MessageOutcome::WriteFailed);
        EXPECT_EQ(run.log.messages[1].error, c.bError);
        EXPECT_EQ(run.log.messages[2].outcome, c.cOutcome);
        run.ExpectMailboxSafe();
    }

    INSTANTIATE_TEST_SUITE_P(Writes, WriteFaultTest,
        // Once the disk is full, no later message is begun: it would only leave an empty file.
        ::testing::Values(WriteCase { "WriteFails", true, FileFaults::kForever, false, "none", "all", 2, FileError::Io,
                              MessageOutcome::Complete },
            WriteCase { "DiskFills", false, 800, false, "prefix", "missing", 1, FileError::NoSpace,
                MessageOutcome::OutputFull },
            WriteCase { "DiskFillsShortCountReportedAsSuccess", false, 800, true, "prefix", "missing", 1,
                FileError::NoSpace, MessageOutcome::OutputFull }),
        [](const auto& test) { return std::string(test.param.name); });

    TEST(WriteFault, DiskFullInsideALongMessageStopsReadingIt)
    {
        std::string text = MessageText(2100 * 512, 4); // more than the engine gathers before it writes
        MailboxBuilder box;
        box.Chain(Consecutive(1000, 2100), text);
        MemoryRun run(box.Bytes());
        run.files.faults.diskSpace = 1000;
        run.All();
        EXPECT_EQ(run.Message(0), text.substr(0, 1000));
        EXPECT_EQ(run.Engine().recoveredCount(), 0u);
        EXPECT_EQ(run.Incomplete(), std::vector<uint32_t> { 0 });
        const std::vector<FileEvent>& events = run.files.events;
        auto failed = std::find_if(
            events.begin(), events.end(), [](const FileEvent& e) { return e.op == FileOp::Write && !e.ok; });
        ASSERT_NE(failed, events.end());
        EXPECT_TRUE(std::none_of(failed, events.end(), [](const FileEvent& e) { return e.op == FileOp::Read; }))
            << "the chain was followed on after its message had ended";
        run.ExpectMailboxSafe();
    }

    TEST_F(ExtractionFaultTest, MessageFileThatCannotBeCreatedIsSkipped)
    {
        run.files.faults.failOutputOpen.insert(OutPath(1));
        run.Extract();
        EXPECT_EQ(run.Message(1), "(missing)");
        EXPECT_EQ(ReadsAt(70'000) + ReadsAt(kSecondOfB), 0u) << "nothing is read for a skipped message";
        EXPECT_EQ(run.Message(0), kA);
        EXPECT_EQ(run.Message(2), kC);
        EXPECT_EQ(run.Engine().recoveredCount(), 2u);
        EXPECT_EQ(run.Incomplete(), std::vector<uint32_t> { 1 });
        run.ExpectMailboxSafe();
    }

    // The mailbox is opened once for the whole run: the extraction reads what the scan saw.
    TEST(RunFault, TheMailboxIsOpenedOnceAndAChangeByAnotherWriterIsReported)
    {
        for (bool touched : { false, true }) {
            MailboxBuilder box;
            box.Chunk(1000, 0, "one");
            MemoryRun run(box.Bytes());
            run.files.onCall = [&](uint64_t call) {
                if (touched && call == 3) {
                    run.files.Touch(kMailboxPath);
                }
            };
            RunResult result = run.All();
            EXPECT_EQ(run.Count(FileOp::OpenInput), 1u);
            EXPECT_EQ(result.mailboxChanged, touched);
            EXPECT_EQ(run.Message(0), "one");
            run.ExpectMailboxSafe();
        }
    }

    // The scan ends at a read that fails; what it recorded before stays, and the later
    // phases run on it.
    TEST(ScanFault, FailedReadEndsTheScanWithWhatItRecorded)
    {
        MailboxBuilder box(3 * 1024 * 1024);
        for (uint32_t i = 0; i < 48; ++i) {
            box.Chunk(1000 + i * 65'536, 0, MessageText(100, i));
        }
        model::Recovery full;
        model::Scan(box.Bytes(), full);
        MemoryRun run(box.Bytes());
        run.files.faults.failReadsFrom = 2;
        run.files.faults.failReadCount = FileFaults::kForever;
        run.Scan();
        uint32_t found = run.Engine().chunkCount();
        ASSERT_GT(found, 0u) << "the first read is untouched";
        ASSERT_LT(found, full.offsets.size()) << "the scan cannot have read everything at once";
        EXPECT_TRUE(
            std::equal(full.offsets.begin(), full.offsets.begin() + found, run.Engine().chunkOffsets().begin()));
        run.files.faults = FileFaults();
        run.Analyse();
        run.Extract();
        EXPECT_EQ(run.Engine().recoveredCount(), found);
        run.ExpectMailboxSafe();
    }

    // The first read is the signature's: when it fails the mailbox cannot be used at all.
    TEST(ScanFault, FailedSignatureReadRefusesTheMailbox)
    {
        MailboxBuilder box;
        box.Chunk(1000, 0, "lost");
        MemoryRun run(box.Bytes());
        run.files.faults.failReadsFrom = 1;
        RunResult result = run.All();
        EXPECT_EQ(result.status, RunStatus::CannotOpen);
        EXPECT_EQ(result.openError, FileError::Io);
        EXPECT_EQ(run.files.Paths(), std::vector<std::string> { kMailboxPath });
        run.ExpectMailboxSafe();
    }

    TEST(ScanFault, FailedFirstScanReadRecordsNothing)
    {
        MailboxBuilder box;
        box.Chunk(1000, 0, "lost");
        MemoryRun run(box.Bytes());
        run.files.faults.failReadsFrom = 2;
        run.All();
        EXPECT_EQ(run.Engine().chunkCount(), 0u);
        EXPECT_EQ(run.files.Paths(), std::vector<std::string> { kMailboxPath });
        run.ExpectMailboxSafe();
    }

    // A read brings fewer bytes only at the end of the file: the scan tests what it got, as
    // in a file that ends there, up to the last header with 28 bytes read.
    TEST(ScanFault, ShortFirstScanReadIsScannedAsAShortFile)
    {
        for (uint32_t got : { 1027u, 1028u }) {
            MailboxBuilder box;
            box.Chunk(1000, 0, "kept");
            MemoryRun run(box.Bytes());
            run.files.faults.shortRead = 2;
            run.files.faults.shortReadBytes = got;
            run.All();
            EXPECT_EQ(run.Engine().chunkCount(), got < 1028 ? 0u : 1u) << got << " bytes read";
            run.ExpectMailboxSafe();
        }
    }

} // namespace
} // namespace vantrel::testing
