/*
 * Writes whole PST files into memory, through PstWriter or the lower NdbWriter, and lets
 * PstChecker list what is wrong with them. The shape tests expect an empty list and known tree
 * depths. The damage tests run the other way: they spoil a good file, or build one with a flaw,
 * and expect the checker to notice, so that an empty list elsewhere means something. The bytes are
 * taken from the output only after the writer's Finish.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "memory_pst_output.h"
#include "pst/ndb_layout.h"
#include "pst/pst_checksum.h"
#include "pst/pst_writer.h"
#include "pst_checker.h"

namespace vantrel::pst {
namespace {

    // A row is both recipe and expectation: the counts and sizes feed Write, the three depths are
    // compared with the checker's. Messages count per folder, recipients and attachments per
    // message. The damage tests pass zero depths because they compare none.
    struct Shape {
        const char* name;
        size_t folders, messages, recipients, attachments, attachmentBytes, bodyBytes;
        int nodeDepth, dataDepth, subnodeDepth;
    };

    // Cases are shown by name, not as the bytes of their row.
    void PrintTo(const Shape& c, std::ostream* out)
    {
        *out << c.name;
    }

    PstMessage MakeMessage(const Shape& shape, size_t number)
    {
        PstMessage message;
        message.subject = "Message " + std::to_string(number) + " \xC3\xA9t\xC3\xA9";
        message.senderName = "Sender";
        message.senderAddress = "sender@example.com";
        for (size_t i = 0; i < shape.recipients; ++i)
            message.recipients.push_back({ "R" + std::to_string(i), "r" + std::to_string(i) + "@example.com",
                i % 3 == 0 ? RecipientKind::To : (i % 3 == 1 ? RecipientKind::Cc : RecipientKind::Bcc) });
        message.sentTime = 1052915400 + static_cast<int64_t>(number);
        message.plainBody = std::string(shape.bodyBytes, 'b');
        message.htmlBody = "<p>html</p>";
        for (size_t i = 0; i < shape.attachments; ++i) {
            PstAttachment attachment;
            attachment.bytes = std::string(shape.attachmentBytes, static_cast<char>('a' + i % 26));
            attachment.fileName = "f.bin";
            attachment.mimeType = "application/octet-stream";
            message.attachments.push_back(std::move(attachment));
        }
        return message;
    }

    std::vector<uint8_t> Write(const Shape& shape)
    {
        MemoryPstOutput output;
        PstWriter writer(output, "Test", {});
        for (size_t folder = 0; folder < shape.folders; ++folder) {
            const size_t number = writer.AddFolder("Folder " + std::to_string(folder));
            for (size_t i = 0; i < shape.messages; ++i)
                EXPECT_TRUE(writer.AddMessage(number, MakeMessage(shape, i)));
        }
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(writer.Finish());
        return output.bytes;
    }

    class PstStructure : public ::testing::TestWithParam<Shape> { };

    TEST_P(PstStructure, FollowsTheFormatsRules)
    {
        const Shape& shape = GetParam();
        const std::vector<uint8_t> file = Write(shape);
        const PstChecker checker(file);
        for (const std::string& problem : checker.Problems())
            ADD_FAILURE() << problem;
        // The fixed nodes: store, name map, 2 folder templates, 6 table templates, 5 folders of 4, 6 queues.
        EXPECT_EQ(checker.NodeCount(), 36 + shape.folders * (4 + shape.messages));
        // Only a lower bound, unlike the two exact depths below. ManyMessages has 36 + 3 * (4 +
        // 1200) = 3648 nodes and must reach a third level.
        EXPECT_GE(checker.NodeTreeDepth(), shape.nodeDepth);
        EXPECT_EQ(checker.DataTreeDepth(), shape.dataDepth);
        EXPECT_EQ(checker.SubnodeTreeDepth(), shape.subnodeDepth);
    }

    // The last three numbers are the node, data and subnode depths. A body of 100,000 bytes takes
    // the data depth from 0 to 1, an attachment of 9,000,000 takes it to 2, and 400 attachments on
    // one message take the subnode depth to 2.
    const Shape kShapes[] = {
        { "OneMessage", 1, 1, 1, 0, 0, 10, 2, 0, 1 },
        { "ManyMessages", 3, 1200, 2, 0, 0, 10, 3, 1, 1 },
        { "LargeBody", 1, 2, 1, 0, 0, 100000, 2, 1, 1 },
        { "HugeAttachment", 1, 1, 1, 1, 9000000, 10, 2, 2, 1 },
        { "ManyAttachments", 1, 1, 1, 400, 10, 10, 2, 1, 2 },
        { "ManyRecipients", 1, 1, 500, 0, 0, 10, 2, 1, 1 },
        // Past the 128 ranges the header's free map covers: the first free map page.
        { "PastTheHeadersFreeMap", 1, 1, 1, 4, 9000000, 10, 2, 2, 1 },
    };

    // GoogleTest makes these part of the test's name, so they must be unique and free of blanks
    // and punctuation.
    INSTANTIATE_TEST_SUITE_P(Shapes, PstStructure, ::testing::ValuesIn(kShapes),
        [](const ::testing::TestParamInfo<Shape>& shape) { return std::string(shape.param.name); });

    struct Damage {
        const char* name;
        // Where to change a byte: a fixed offset, or past the first AMap (the first block).
        uint64_t offset;
    };

    // Cases are shown by name, not as the bytes of their row.
    void PrintTo(const Damage& c, std::ostream* out)
    {
        *out << c.name;
    }

    class PstCheckerDamage : public ::testing::TestWithParam<Damage> { };

    TEST_P(PstCheckerDamage, IsFound)
    {
        std::vector<uint8_t> file = Write({ "One", 1, 3, 2, 1, 100, 100, 0, 0, 0 });
        // The undamaged file must pass first, or a problem found afterwards would prove nothing
        // about the changed byte.
        ASSERT_TRUE(PstChecker(file).Problems().empty());
        // Flipping a bit changes the byte whatever it holds; storing a fixed value could leave it
        // as it was.
        file[GetParam().offset] ^= 0x01;
        EXPECT_FALSE(PstChecker(file).Problems().empty());
    }

    const Damage kDamages[] = {
        { "HeaderField", 40 },
        { "FirstBlock", kFirstAMapOffset + 2 * kPageSize + 3 },
        { "AllocationMapBit", kFirstAMapOffset + 2 },
        { "DensityList", kDensityListOffset + 4 },
    };

    INSTANTIATE_TEST_SUITE_P(Damages, PstCheckerDamage, ::testing::ValuesIn(kDamages),
        [](const ::testing::TestParamInfo<Damage>& damage) { return std::string(damage.param.name); });

    // The data ends just short of the first allocation map's range by 0 to 8 slots of 64 bytes,
    // so that the B-tree pages written next must move on to the next range, past its map.
    class NdbRangeEnd : public ::testing::TestWithParam<int> { };

    TEST_P(NdbRangeEnd, PagesSkipTheNextMap)
    {
        MemoryPstOutput output;
        NdbWriter ndb(output);
        // Steps of 0x20 leave the low five bits, the node's type, at 1 and keep the ids rising:
        // 0x21, 0x41, 0x61 and so on.
        uint32_t nid = 0x21;
        for (int i = 0; i < 30; ++i, nid += 0x20)
            ndb.AddNode(nid, ndb.WriteBlock(std::vector<uint8_t>(kMaxBlockData, 1)), 0, 0);
        // With the block's 16-byte trailer the size is a multiple of 64: 7152 + 16 = 7168 for case
        // 0, 6640 + 16 = 6656 for case 8. The nine cases so move the end of the data across 512
        // bytes.
        const size_t last = 7168 - 64 * static_cast<size_t>(GetParam()) - 16;
        ndb.AddNode(nid, ndb.WriteBlock(std::vector<uint8_t>(last, 2)), 0, 0);
        ASSERT_TRUE(ndb.Finish());
        const PstChecker checker(output.bytes);
        for (const std::string& problem : checker.Problems())
            ADD_FAILURE() << problem;
    }

    INSTANTIATE_TEST_SUITE_P(Slots, NdbRangeEnd, ::testing::Range(0, 9));

    // The free map of range 128: damaged, and then resealed with a value its range does not have.
    TEST(PstCheckerDamage, FindsABadFreeMap)
    {
        std::vector<uint8_t> file = Write({ "Big", 1, 1, 1, 4, 9000000, 10, 0, 0, 0 });
        ASSERT_TRUE(PstChecker(file).Problems().empty());
        const uint64_t range = kHeaderFMapRanges;
        const uint64_t ib = FMapOffset(kFirstAMapOffset + range * kAMapCoverage, range);
        file[ib] ^= 0x01;
        EXPECT_FALSE(PstChecker(file).Problems().empty());
        file[ib] = 0xFF;
        // Puts a matching checksum in the page's trailer, so that only the map's value is wrong
        // and exactly one problem is left to report.
        Put32(&file[ib + kPageDataSize + 4], PstCrc(std::span(&file[ib], kPageDataSize)));
        const PstChecker checker(file);
        ASSERT_EQ(checker.Problems().size(), 1u);
        EXPECT_NE(checker.Problems()[0].find("overstates"), std::string::npos);
    }

    TEST(PstCheckerDamage, FindsAReferenceCountShort)
    {
        MemoryPstOutput output;
        NdbWriter ndb(output);
        // The stored count is 2, which fits one reference, since a count runs one above the
        // references. Two nodes sharing the block would need 3.
        const uint64_t shared = ndb.WriteBlock(std::vector<uint8_t>(10, 1));
        ndb.AddNode(0x21, shared, 0, 0);
        ndb.AddNode(0x41, shared, 0, 0);
        ASSERT_TRUE(ndb.Finish());
        const PstChecker checker(output.bytes);
        ASSERT_EQ(checker.Problems().size(), 1u);
        EXPECT_NE(checker.Problems()[0].find("reference count 2 for 2 references"), std::string::npos);
    }

    TEST(PstCheckerDamage, FindsABlockNoNodeReaches)
    {
        MemoryPstOutput output;
        NdbWriter ndb(output);
        ndb.AddNode(0x21, ndb.WriteBlock(std::vector<uint8_t>(10, 1)), 0, 0);
        // The returned id is dropped, so no node leads to this block.
        ndb.WriteBlock(std::vector<uint8_t>(10, 2));
        ASSERT_TRUE(ndb.Finish());
        // Unreached, and so also counted once too many.
        const PstChecker checker(output.bytes);
        ASSERT_EQ(checker.Problems().size(), 2u);
        EXPECT_NE(checker.Problems()[0].find("reached from no node"), std::string::npos);
        EXPECT_NE(checker.Problems()[1].find("reference count 2 for 0 references"), std::string::npos);
    }

} // namespace
} // namespace vantrel::pst
