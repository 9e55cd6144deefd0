// The carve's candidate test and its grouping, on small images built by hand; every case
// also moved into an image by an odd number of sectors, which moves every group with it.
#include "carve/carve_fixture.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::testing {
namespace {

    struct HeaderCase {
        std::string name;
        ChunkHeader header;
        uint64_t position;
        bool candidate;
        int64_t shift;
    };

    void PrintTo(const HeaderCase& test, std::ostream* out)
    {
        *out << test.name;
    }

    constexpr uint64_t kMoves[] = { 0, 3 * 512, (uint64_t { 1 } << 32) + 7 * 512 };

    class CarveCandidate : public ::testing::TestWithParam<HeaderCase> { };

    TEST_P(CarveCandidate, AcceptsExactlyTheScansChecksAtAnAlignedShift)
    {
        const HeaderCase& test = GetParam();
        for (uint64_t move : kMoves) {
            int64_t shift = 12345;
            EXPECT_EQ(IsCarveCandidate(test.header, test.position + move, 512, &shift), test.candidate)
                << "moved by " << move;
            if (test.candidate) {
                EXPECT_EQ(shift, test.shift + static_cast<int64_t>(move));
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P(Table, CarveCandidate,
        ::testing::Values(HeaderCase { "AtItsOwnPlace", { 4096, 512, 100, 0 }, 4096, true, 0 },
            HeaderCase { "MailboxAtSector9", { 4096, 512, 512, 8192 }, 4096 + 9 * 512, true, 9 * 512 },
            HeaderCase { "SitsBeforeItsName", { 0x8000 + 1024, 512, 1, 0 }, 1024, true, -0x8000 },
            HeaderCase { "ShiftNotSectorAligned", { 4000, 512, 10, 0 }, 4100, false, 0 },
            HeaderCase { "BlockSizeNot512", { 4096, 511, 10, 0 }, 4096, false, 0 },
            HeaderCase { "EmptyData", { 4096, 512, 0, 0 }, 4096, false, 0 },
            HeaderCase { "DataTooLong", { 4096, 512, 513, 0 }, 4096, false, 0 },
            HeaderCase { "NextUnaligned", { 4096, 512, 10, 4098 }, 4096, false, 0 },
            HeaderCase { "SelfNearFourGiB", { 0xFFFFFE00u, 512, 10, 0 }, 0x1'0000'0000ull, true, 512 }),
        CaseName());

    struct GroupExpectation {
        int64_t shift;
        uint32_t chunks, heads, complete, incomplete, copies;
        bool listedOnly;
    };

    struct GroupCase {
        std::string name;
        std::function<model::Bytes()> build;
        std::vector<GroupExpectation> groups;
    };

    void PrintTo(const GroupCase& test, std::ostream* out)
    {
        *out << test.name;
    }

    class CarveGrouping : public ::testing::TestWithParam<GroupCase> { };

    TEST_P(CarveGrouping, GroupsAndCountsFollowTheShift)
    {
        const GroupCase& test = GetParam();
        for (uint64_t move : { uint64_t { 0 }, uint64_t { 7 * 512 } }) {
            SCOPED_TRACE("moved by " + std::to_string(move));
            model::Bytes image(move, 0x5A);
            Place(image, move, test.build());
            MemoryCarve carve(image);
            ASSERT_EQ(carve.result.groups.size(), test.groups.size());
            for (size_t i = 0; i < test.groups.size(); ++i) {
                const GroupExpectation& want = test.groups[i];
                const GroupReport& got = carve.result.groups[i];
                EXPECT_EQ(got.shift, want.shift + static_cast<int64_t>(move));
                EXPECT_EQ(got.chunks, want.chunks);
                EXPECT_EQ(got.heads, want.heads);
                EXPECT_EQ(got.complete, want.complete);
                EXPECT_EQ(got.incomplete, want.incomplete);
                EXPECT_EQ(got.duplicates, want.copies);
                EXPECT_EQ(got.listedOnly, want.listedOnly);
                EXPECT_EQ(got.folder.empty(), want.listedOnly || got.written == 0);
            }
        }
    }

    model::Bytes OneMailbox()
    {
        MailboxBuilder box(8192);
        box.Chain({ 1024, 2048, 4096 }, MessageText(1200, 1));
        return box.Bytes();
    }

    // A mailbox whose deleted message's chunks name places 0x8000 further on.
    model::Bytes DisplacedRun()
    {
        MailboxBuilder box(8192);
        box.Chain({ 1024 }, MessageText(300, 2));
        box.Chunk(2048, 0x8000 + 2560, "first", 0x8000 + 2048).Chunk(2560, 0, "second", 0x8000 + 2560);
        return box.Bytes();
    }

    model::Bytes BrokenAndLooping()
    {
        MailboxBuilder box(8192);
        box.Chunk(1024, 1536, "a").Chunk(1536, 1100, "b"); // 1100 holds no chunk of the group
        box.Chunk(2048, 2560, "x").Chunk(2560, 3072, "y").Chunk(3072, 2560, "z"); // runs into a loop
        box.Chunk(4096, 0x40000000, "far"); // names a place past the image
        return box.Bytes();
    }

    // The same mailbox twice: the second copy's messages are counted, not written.
    model::Bytes TwoCopies()
    {
        model::Bytes image = OneMailbox();
        Place(image, 64 * 512, OneMailbox());
        return image;
    }

    // A group whose only message breaks off is listed, not written.
    model::Bytes OnlyBroken()
    {
        model::Bytes image(4096, 0);
        MailboxBuilder part(4096);
        part.Chunk(512, 1024, "lost", 100 * 512 + 512);
        Place(image, 0, part.Bytes());
        image[0] = 0; // no signature
        return image;
    }

    // A copy without the mailbox's first sector lies before the whole mailbox: the whole
    // mailbox's group writes the message, the copy's group counts it.
    model::Bytes CopyBeforeItsMailbox()
    {
        model::Bytes copy = OneMailbox();
        std::fill(copy.begin(), copy.begin() + 512, 0);
        model::Bytes image = copy;
        Place(image, 64 * 512, OneMailbox());
        return image;
    }

    // A header is tested when its 28 bytes lie in the image, as in a mailbox run: then it
    // is a chunk, whole because its data lies in the image; a byte less, and it is not.
    model::Bytes ImageEndingAt(size_t size)
    {
        MailboxBuilder box(8192);
        box.Chain({ 1024 }, MessageText(100, 3));
        box.Chunk(4096, 0, "cut").Resize(size);
        return box.Bytes();
    }

    INSTANTIATE_TEST_SUITE_P(Table, CarveGrouping,
        ::testing::Values(GroupCase { "OneMailbox", OneMailbox, { { 0, 3, 1, 1, 0, 0, false } } },
            GroupCase {
                "DisplacedRun", DisplacedRun, { { -0x8000, 2, 1, 1, 0, 0, false }, { 0, 1, 1, 1, 0, 0, false } } },
            GroupCase { "BrokenAndLooping", BrokenAndLooping, { { 0, 6, 3, 0, 3, 0, true } } },
            GroupCase { "TwoCopies", TwoCopies, { { 0, 3, 1, 1, 0, 0, false }, { 64 * 512, 3, 1, 1, 0, 1, false } } },
            GroupCase { "OnlyBroken", OnlyBroken, { { -100 * 512, 1, 1, 0, 1, 0, true } } },
            GroupCase { "CopyBeforeItsMailbox", CopyBeforeItsMailbox,
                { { 0, 3, 1, 1, 0, 1, false }, { 64 * 512, 3, 1, 1, 0, 0, false } } },
            GroupCase {
                "HeaderEndsTheImage", [] { return ImageEndingAt(4096 + 28); }, { { 0, 2, 2, 2, 0, 0, false } } },
            GroupCase {
                "HeaderOneByteShort", [] { return ImageEndingAt(4096 + 27); }, { { 0, 1, 1, 1, 0, 0, false } } }),
        CaseName());

    // A chain of a full chunk at 1,024 and a chunk at 1,552 that the image's end cuts.
    struct CutCase {
        std::string name;
        uint32_t length; // the cut chunk's dataLength
        size_t end; // where the image ends, counted from the cut chunk
        bool lone; // the cut chunk is the chain's only one
        size_t bytes; // bytes written
        bool complete;
    };

    void PrintTo(const CutCase& test, std::ostream* out)
    {
        *out << test.name;
    }

    constexpr size_t kCut = 1552;

    class CarveCutChunk : public ::testing::TestWithParam<CutCase> { };

    // As in a mailbox run: every data byte in the image is written, and the message is whole
    // only when all its data is there.
    TEST_P(CarveCutChunk, WritesTheDataThatIsInTheImage)
    {
        const CutCase& test = GetParam();
        std::string first = MessageText(512, 1);
        std::string cut = MessageText(test.length, 2);
        for (uint64_t move : { uint64_t { 0 }, uint64_t { 7 * 512 } }) {
            SCOPED_TRACE("moved by " + std::to_string(move));
            MailboxBuilder box(4096);
            if (!test.lone) {
                box.Chunk(1024, kCut, first);
            }
            box.Chunk(kCut, 0, cut).Resize(kCut + test.end);
            model::Bytes image(move, 0x5A);
            Place(image, move, box.Bytes());
            MemoryCarve carve(image, 512ull << 20, true);
            const GroupReport* group = carve.Group(static_cast<int64_t>(move));
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->complete, test.complete ? 1u : 0u);
            EXPECT_EQ(group->incomplete, test.complete ? 0u : 1u);
            std::string expected = (test.lone ? "" : first) + cut.substr(0, test.bytes - (test.lone ? 0 : 512));
            const model::Bytes* written = carve.Message(static_cast<int64_t>(move), 0);
            ASSERT_NE(written, nullptr);
            EXPECT_EQ(std::string(written->begin(), written->end()), expected);
        }
    }

    INSTANTIATE_TEST_SUITE_P(Ends, CarveCutChunk,
        ::testing::Values(CutCase { "DataCut", 300, 16 + 100, false, 612, false },
            CutCase { "LastByteOfDataCut", 300, 16 + 299, false, 811, false },
            CutCase { "BlockCutAfterTheData", 300, 16 + 300, false, 812, true },
            CutCase { "HeaderCut", 300, 15, false, 512, false },
            CutCase { "LoneChunkCut", 300, 16 + 100, true, 100, false },
            CutCase { "LoneChunkWhole", 300, 16 + 300, true, 300, true }),
        CaseName());

    // The output names: signed hexadecimal shifts in the group folders.
    TEST(CarveNames, ShiftsAreSignedHex)
    {
        EXPECT_EQ(ShiftName(0), "+0x0");
        EXPECT_EQ(ShiftName(0x10000e00), "+0x10000e00");
        EXPECT_EQ(ShiftName(-0x8000), "-0x8000");
        EXPECT_EQ(ShiftName(INT64_MIN), "-0x8000000000000000");
    }

} // namespace
} // namespace vantrel::testing
