// The scan: which positions it tests, which headers it records, and the progress it reports.
#include "engine/cdbx.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"
#include "support/recording_owner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel::testing {
namespace {

    // Window n starts at n * kStep. The last position tested in a full window is 32,764, which
    // leaves 28 bytes up to its end; the next window takes over at 32,768.
    constexpr size_t kWindow = 32'792;
    constexpr size_t kStep = 32'768;

    // Copies of what the engine and the owner held, so a test can look at them after both are
    // gone.
    struct ScanResult {
        // Runs parallel to `links`: entry i of both belongs to the same header, in the order the
        // scan recorded them.
        std::vector<uint32_t> offsets;
        std::vector<uint32_t> links;
        // The owner's calls as text: "range 0 N" for the whole file, then "pos N" for a window. N
        // counts units of 8,192 bytes.
        std::vector<std::string> progress;
        uint32_t chunkCount = 0;
    };

    // Saves the mailbox to a folder of its own and scans it with a new engine, so calls do not
    // influence each other and one builder can be scanned twice.
    ScanResult Scan(const MailboxBuilder& mailbox, bool requireSignature = true)
    {
        // Declared before the engine and so destroyed after it. The engine is not told to close
        // its input here, and its destructor runs while the folder object still exists. The same
        // order keeps the owner alive for as long as the engine points to it.
        TempFolder folder;
        mailbox.Save(folder / "box.dbx");
        RecordingOwner owner;
        std::unique_ptr<CDbx> engine = CDbx::Create();
        engine->SetOwner(&owner);
        engine->SetRequireSignature(requireSignature);
        // Expected to be true even for files that are too short or lack the signature: success
        // does not mean that anything was scanned.
        EXPECT_TRUE(engine->ScanFile((folder / "box.dbx").string()));
        ScanResult result;
        result.chunkCount = engine->chunkCount();
        result.offsets.assign(engine->chunkOffsets().begin(), engine->chunkOffsets().end());
        result.links.assign(engine->chunkLinks().begin(), engine->chunkLinks().end());
        result.progress = owner.calls;
        return result;
    }

    // Writes the smallest header that the scan accepts: its own position, block size 512, one byte
    // of data, no next chunk. It returns the builder, so the call can stand inside Scan().
    MailboxBuilder& ValidHeader(MailboxBuilder& mailbox, size_t at)
    {
        return mailbox.Put32(at, static_cast<uint32_t>(at)).Put32(at + 4, 512).Put32(at + 8, 1).Put32(at + 12, 0);
    }

    struct SizeCase {
        const char* name;
        size_t size;
        // The largest multiple of 4 with at least 28 bytes from there to the end of the file. For
        // 528 bytes that is 500; for 32,791 bytes, 32,763 is rounded down to 32,760.
        uint32_t lastTested; // 0: nothing tested
        std::vector<std::string> progress;
    };

    class ScanCoverage : public ::testing::TestWithParam<SizeCase> { };

    // The last position tested holds a header that is found; the next one a header that is not.
    // A file shorter than one window is scanned as the last window of a longer one.
    TEST_P(ScanCoverage, TestsUpToTheLastWholeHeaderAndReportsEachWindow)
    {
        const SizeCase& test = GetParam();
        MailboxBuilder found(test.size);
        // A row with 0 gets no header at all, so the same comparison below then expects an empty
        // list.
        if (test.lastTested != 0) {
            ValidHeader(found, test.lastTested);
        }
        ScanResult result = Scan(found.Resize(test.size));
        EXPECT_EQ(result.progress, test.progress);
        EXPECT_EQ(result.offsets,
            test.lastTested == 0 ? std::vector<uint32_t> {} : std::vector<uint32_t> { test.lastTested });
        // The counterpart is tried only where a whole 16-byte header still fits in the file. With
        // 32 bytes it stands at 8 and ends at 24, yet is not found, because fewer than 28 bytes
        // follow from its start.
        if (test.lastTested + 4 + 16 <= test.size) {
            MailboxBuilder beyond(test.size);
            EXPECT_TRUE(Scan(ValidHeader(beyond, test.lastTested + 4)).offsets.empty());
        }
    }

    // The range ends at size >> 13, so 24,578 bytes give 3. Windows start at 0, 32,768 and 65,536,
    // which gives pos 0, 4 and 8. A later window is reported only if it has a position to test:
    // kWindow + 4 leaves it 28 bytes and adds "pos 4", while kWindow + 3 leaves 27 and does not.
    INSTANTIATE_TEST_SUITE_P(FileSizes, ScanCoverage,
        ::testing::Values(SizeCase { "OnlyTheSignature", 4, 0, { "range 0 0", "pos 0" } },
            SizeCase { "TwoPositions", 32, 4, { "range 0 0", "pos 0" } },
            SizeCase { "OneChunkLong", 528, 500, { "range 0 0", "pos 0" } },
            SizeCase { "AFewPages", 3 * 8192 + 2, 3 * 8192 - 28, { "range 0 3", "pos 0" } },
            SizeCase { "ShorterThanOneWindow", kWindow - 1, kWindow - 1 - 3 - 28, { "range 0 4", "pos 0" } },
            SizeCase { "ExactlyOneWindow", kWindow, 32'764, { "range 0 4", "pos 0" } },
            SizeCase { "ThreeFullWindows", kWindow + 2 * kStep, kWindow + 2 * kStep - 28,
                { "range 0 12", "pos 0", "pos 4", "pos 8" } },
            SizeCase { "OneCandidateInAShortWindow", kWindow + 4, 32'768, { "range 0 4", "pos 0", "pos 4" } },
            SizeCase { "TailTooShortForACandidate", kWindow + 3, 32'764, { "range 0 4", "pos 0" } },
            SizeCase { "ShortLastWindow", kWindow + kStep + 1000, kWindow + kStep + 1000 - 28,
                { "range 0 8", "pos 0", "pos 4", "pos 8" } }),
        CaseName());

    TEST(ScanTest, RecordsEveryPositionOnceAcrossWindowSeams)
    {
        // Headers 16 bytes apart, in four runs of different phase, cover every multiple of 4;
        // the 24 bytes that neighbouring windows share must not yield a header twice.
        size_t size = kWindow + 3 * kStep + 100;
        // Position 0 is left out because the signature stands there. A header takes 16 bytes, so
        // neighbouring positions cannot all hold one at once, and four mailboxes share the work.
        for (size_t phase : { 4, 8, 12, 16 }) {
            MailboxBuilder mailbox(size);
            std::vector<uint32_t> expected;
            for (size_t at = phase; at + 28 <= size; at += 16) {
                ValidHeader(mailbox, at);
                expected.push_back(static_cast<uint32_t>(at));
            }
            // Comparing the whole list also checks the order: offsets must ascend across four full
            // windows and a short fifth one.
            EXPECT_EQ(Scan(mailbox).offsets, expected) << "phase " << phase;
        }
    }

    // Each header is placed at `at`; its fields follow the row. The scan records it or not.
    struct HeaderCase {
        const char* name;
        size_t at;
        // The marker makes the field follow the header when the test shifts it. A plain number
        // stays put, so 8 is wrong at 1000 and at 1004 alike.
        uint32_t self; // UINT32_MAX: the header's own position
        uint32_t blockSize;
        uint32_t length;
        uint32_t next;
        bool recorded;
    };

    class ScanChecks : public ::testing::TestWithParam<HeaderCase> { };

    // A header counts when it stands on a multiple of 4, names its own position, has block size
    // 512, a length from 1 to 512 and a link divisible by 4. The link need not lead to a chunk:
    // 5000 is accepted though no header is written there.
    TEST_P(ScanChecks, RecordsOnlyHeadersThatPassAllFiveTests)
    {
        const HeaderCase& test = GetParam();
        // Run the case twice, the second time shifted by 4 bytes: what is found must move too.
        for (size_t shift : { size_t { 0 }, size_t { 4 } }) {
            // A shift of 4 keeps the alignment of every row: 1002 becomes 1006 and is still no
            // multiple of 4.
            size_t at = test.at + shift;
            uint32_t self = test.self == UINT32_MAX ? static_cast<uint32_t>(at) : test.self;
            MailboxBuilder mailbox(kWindow + 3 * kStep);
            mailbox.Put32(at, self).Put32(at + 4, test.blockSize).Put32(at + 8, test.length).Put32(at + 12, test.next);
            ScanResult result = Scan(mailbox);
            if (test.recorded) {
                ASSERT_EQ(result.offsets, std::vector<uint32_t> { static_cast<uint32_t>(at) }) << "shift " << shift;
                EXPECT_EQ(result.links, std::vector<uint32_t> { test.next });
            } else {
                EXPECT_TRUE(result.offsets.empty()) << "shift " << shift;
            }
        }
    }

    // 0x80000000 would be negative as a signed number and pass a test for at most 512. The window
    // rows use the shift: 32,760 moves to 32,764, the last position of the first window, and
    // 65,528 moves to 65,532, the last of the second.
    INSTANTIATE_TEST_SUITE_P(Headers, ScanChecks,
        ::testing::Values(HeaderCase { "Valid", 1000, UINT32_MAX, 512, 300, 5000, true },
            HeaderCase { "LastChunkOfAChain", 1000, UINT32_MAX, 512, 300, 0, true },
            HeaderCase { "OneByteOfData", 1000, UINT32_MAX, 512, 1, 0, true },
            HeaderCase { "FullBlock", 1000, UINT32_MAX, 512, 512, 0, true },
            HeaderCase { "NoData", 1000, UINT32_MAX, 512, 0, 0, false },
            HeaderCase { "MoreDataThanTheBlock", 1000, UINT32_MAX, 512, 513, 0, false },
            HeaderCase { "HugeLengthComparedUnsigned", 1000, UINT32_MAX, 512, 0x80000000u, 0, false },
            HeaderCase { "OtherBlockSize", 1000, UINT32_MAX, 511, 300, 0, false },
            HeaderCase { "UnalignedLink", 1000, UINT32_MAX, 512, 300, 6, false },
            HeaderCase { "NamesAnotherPosition", 1000, 8, 512, 300, 0, false },
            HeaderCase { "UnalignedPosition", 1002, UINT32_MAX, 512, 300, 0, false },
            HeaderCase { "StraddlesTheWindowStep", 32'764 - 4, UINT32_MAX, 512, 10, 0, true },
            HeaderCase { "StartsTheNextWindow", 32'768, UINT32_MAX, 512, 10, 0, true },
            HeaderCase { "LastPositionOfSecondWindow", 2 * 32'768 - 8, UINT32_MAX, 512, 10, 0, true }),
        CaseName());

    // The scan must go on in steps of 4 after a hit. If it jumped over the data of the chunk at
    // 4000, the header at 4100 would be lost.
    TEST(ScanTest, OverlappingHeadersAreEachRecorded)
    {
        MailboxBuilder mailbox(kWindow + kStep);
        mailbox.Chunk(4000, 0, std::string(400, 'x'));
        // A second header inside the first chunk's data block, and a third overlapping it.
        mailbox.Put32(4100, 4100).Put32(4104, 512).Put32(4108, 7).Put32(4112, 8);
        ScanResult result = Scan(mailbox);
        EXPECT_EQ(result.offsets, (std::vector<uint32_t> { 4000, 4100 }));
        // Link 8 is kept as it stands, although no header is written at 8.
        EXPECT_EQ(result.links, (std::vector<uint32_t> { 0, 8 }));
    }

    struct SignatureCase {
        const char* name;
        // Copied over the start of a finished mailbox. Four bytes do not reach the chunk at 1000,
        // so the signature alone decides the outcome.
        std::vector<unsigned char> firstBytes;
        bool scanned;
    };

    class ScanSignature : public ::testing::TestWithParam<SignatureCase> { };

    // Long or shorter than one window, a file without the signature is scanned only when the
    // signature is not required.
    TEST_P(ScanSignature, OnlyAMailboxIsScanned)
    {
        // The first size spans two full windows, the second is less than one, so the check is made
        // for both.
        for (size_t size : { kWindow + kStep, size_t { 2000 } }) {
            MailboxBuilder mailbox(size);
            mailbox.Chunk(1000, 0, "hello");
            std::copy(GetParam().firstBytes.begin(), GetParam().firstBytes.end(), mailbox.Bytes().begin());
            ScanResult result = Scan(mailbox);
            EXPECT_EQ(result.chunkCount, GetParam().scanned ? 1u : 0u) << "size " << size;
            // A refused file must not report even a range: progress is empty exactly when nothing
            // was scanned.
            EXPECT_EQ(result.progress.empty(), !GetParam().scanned) << "size " << size;
            // The same bytes again with the requirement off. The chunk is found now, which shows
            // that the signature was the only thing that kept it out.
            ScanResult forced = Scan(mailbox, false);
            EXPECT_EQ(forced.offsets, std::vector<uint32_t> { 1000 }) << "size " << size;
            EXPECT_FALSE(forced.progress.empty()) << "size " << size;
        }
    }

    // Without four bytes there is nothing to scan, whether the signature is required or not.
    TEST(ScanTest, AFileShorterThanFourBytesRecordsNothing)
    {
        for (bool requireSignature : { true, false }) {
            MailboxBuilder mailbox(3);
            ScanResult result = Scan(mailbox.Resize(3), requireSignature);
            EXPECT_EQ(result.chunkCount, 0u);
            EXPECT_TRUE(result.progress.empty());
        }
    }

    // The last two rows change one byte each, the first and the last, so a comparison that leaves
    // out either end would let one of them through.
    INSTANTIATE_TEST_SUITE_P(Signatures, ScanSignature,
        ::testing::Values(SignatureCase { "LittleEndian", { 0xCF, 0xAD, 0x12, 0xFE }, true },
            SignatureCase { "BigEndian", { 0xFE, 0x12, 0xAD, 0xCF }, false },
            SignatureCase { "FirstByteOff", { 0xCE, 0xAD, 0x12, 0xFE }, false },
            SignatureCase { "LastByteOff", { 0xCF, 0xAD, 0x12, 0xFF }, false }),
        CaseName());

    // Every scan starts from a clean state, also one whose mailbox cannot be opened.
    TEST(ScanTest, AFailedOpenLeavesNothingOfTheLastScan)
    {
        TempFolder folder;
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "a").Chunk(2000, 0, "b");
        mailbox.Save(folder / "box.dbx");
        std::unique_ptr<CDbx> engine = CDbx::Create();
        ASSERT_TRUE(engine->ScanFile((folder / "box.dbx").string()));
        engine->FindChainHeads();
        // Closing the input keeps the results: both heads are still counted afterwards. So it is
        // the next ScanFile that has to clear them.
        engine->CloseInput();
        ASSERT_EQ(engine->headCount(), 2u);

        // Set only now, so it hears nothing of the first scan and an empty list speaks for the
        // failed one alone.
        RecordingOwner owner;
        engine->SetOwner(&owner);
        EXPECT_FALSE(engine->ScanFile("/nonexistent/box.dbx"));
        EXPECT_EQ(engine->chunkCount(), 0u);
        EXPECT_EQ(engine->headCount(), 0u);
        EXPECT_TRUE(owner.calls.empty());
    }

    TEST(ScanTest, StopsAtTwoGibibytes)
    {
        // A sparse file of 2 GiB and a little more: the windows from 2 GiB on are never read.
        TempFolder folder;
        std::string path = (folder / "big.dbx").string();
        constexpr uint64_t kTwoGiB = 0x80000000ull;
        // Gives the file a proper beginning, so the scan, which requires the signature by default,
        // gets as far as the limit.
        MailboxBuilder head(kWindow);
        head.Save(path);
        std::filesystem::resize_file(path, kTwoGiB + 100'000);
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        // Writes a header that is valid wherever it stands on a multiple of 4, so only its
        // position decides whether it is recorded. ASSERT_TRUE needs a function returning void,
        // which this lambda is; a failure leaves the lambda, not the test.
        auto put = [&](uint64_t at, uint32_t self, uint32_t next) {
            uint32_t header[4] = { self, 512, 20, next };
            file.seekp(static_cast<std::streamoff>(at));
            file.write(reinterpret_cast<const char*>(header), sizeof header);
            ASSERT_TRUE(file.good());
        };
        put(kTwoGiB - 32'768 - 4, static_cast<uint32_t>(kTwoGiB - 32'768 - 4), 0); // last window but one
        // The window that starts at 2 GiB - 32,768 still tests this position, its 32,764th byte.
        // The window itself reaches 24 bytes past the limit.
        put(kTwoGiB - 4, static_cast<uint32_t>(kTwoGiB - 4), 0); // last position tested
        put(kTwoGiB + 64, static_cast<uint32_t>(kTwoGiB + 64), 0); // never tested
        // Closing flushes the stream, so the headers are in the file before the engine opens it.
        file.close();

        RecordingOwner owner;
        std::unique_ptr<CDbx> engine = CDbx::Create();
        engine->SetOwner(&owner);
        engine->ScanFile(path);
        ASSERT_EQ(engine->chunkCount(), 2u);
        EXPECT_EQ(engine->chunkOffsets()[0], kTwoGiB - 32'768 - 4);
        EXPECT_EQ(engine->chunkOffsets()[1], kTwoGiB - 4);
        // The limit applies to the scan, not to the reported size, which stays that of the whole
        // file.
        EXPECT_EQ(engine->fileSize(), kTwoGiB + 100'000);
        // The range covers the whole file and ends at 262,156, but the last position reported is
        // 262,140. Progress on such a file therefore stops short of its range.
        EXPECT_EQ(owner.calls.front(), "range 0 " + std::to_string((kTwoGiB + 100'000) >> 13));
        EXPECT_EQ(owner.calls.back(), "pos " + std::to_string((kTwoGiB - 32'768) >> 13));
    }

} // namespace
} // namespace vantrel::testing
