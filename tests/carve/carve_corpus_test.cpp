// The real mailboxes: inside a generated image at places aligned to sectors only, each
// gives its published digests; test.dbx also gives the deleted message whose chunks sit
// 32,768 bytes before the places they name. Skips when the corpus is absent.
#include "carve/carve_fixture.h"
#include "reliability/memory_run.h"
#include "support/case_name.h"
#include "support/md5.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    const fs::path kCorpus = VANTREL_CORPUS_DIR;

    // A file that cannot be opened gives an empty vector, not an error.
    model::Bytes CorpusFile(const std::string& name)
    {
        std::ifstream in(kCorpus / name, std::ios::binary);
        return model::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Takes the first 32 characters of each line as the digest and skips shorter lines. The
    // multiset ignores order but keeps repeats, so two identical messages must be published twice.
    // Digests are compared as text, so their letter case must match that of Md5Hex.
    std::multiset<std::string> PublishedDigests(const std::string& name)
    {
        std::ifstream in(kCorpus / name);
        std::multiset<std::string> digests;
        for (std::string line; std::getline(in, line);) {
            if (line.size() >= 32) {
                digests.insert(line.substr(0, 32));
            }
        }
        return digests;
    }

    // Hashes what the carve holds for each head of the group at this shift. A missing group gives
    // an empty set and a missing message adds nothing, so either shows up as a difference from the
    // published digests.
    std::multiset<std::string> GroupDigests(const MemoryCarve& carve, int64_t shift)
    {
        std::multiset<std::string> digests;
        const GroupReport* group = carve.Group(shift);
        for (uint32_t i = 0; group != nullptr && i < group->heads; ++i) {
            if (const model::Bytes* file = carve.Message(shift, i); file != nullptr) {
                digests.insert(Md5Hex(Text(*file)));
            }
        }
        return digests;
    }

    class CarveCorpus : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // Skipping in SetUp keeps the test body from running, so an absent corpus is reported
            // as skipped, not failed.
            if (!fs::exists(kCorpus / "test.dbx") || !fs::exists(kCorpus / "test_OutlookDBX.dbx")) {
                GTEST_SKIP() << "no corpus in " << kCorpus << "; the real mailboxes are not tested";
            }
        }
    };

    TEST_F(CarveCorpus, MailboxesInsideAnImageGiveTheirPublishedDigests)
    {
        // Both sector numbers are odd, so the offsets 397,824 and 1,536,512 are multiples of 512
        // but not of 1,024.
        constexpr int64_t kOutlookAt = 777 * 512;
        constexpr int64_t kTestAt = 3001 * 512;
        model::Bytes image = NoiseBytes(4u << 20, 11);
        Place(image, kOutlookAt, CorpusFile("test_OutlookDBX.dbx"));
        Place(image, kTestAt, CorpusFile("test.dbx"));
        MemoryCarve carve(image);
        ASSERT_EQ(carve.result.status, CarveStatus::Finished);
        EXPECT_EQ(GroupDigests(carve, kOutlookAt), PublishedDigests("test_OutlookDBX.md5"));
        EXPECT_EQ(GroupDigests(carve, kTestAt), PublishedDigests("test.md5"));
        // The deleted message is the one test1.dbx holds as its own.
        EXPECT_EQ(GroupDigests(carve, kTestAt - 0x8000), PublishedDigests("test1.md5"));
        // Asserted, not expected, because the next lines dereference the pointer.
        ASSERT_NE(carve.Group(kOutlookAt), nullptr);
        EXPECT_TRUE(carve.Group(kOutlookAt)->signature);
        EXPECT_EQ(carve.Group(kOutlookAt)->complete, 28u);
    }

    TEST_F(CarveCorpus, TestDbxGivesTheDeletedMessageTheMailboxRunMisses)
    {
        model::Bytes mailbox = CorpusFile("test.dbx");
        MemoryCarve carve(mailbox);
        // One group at shift 0 for the mailbox's own messages and one for the deleted message.
        ASSERT_EQ(carve.result.groups.size(), 2u);
        // The shift is where a chunk sits minus the place it names: one at 40,000 naming 72,768
        // gives -32,768. In the image above, the same group appears at 1,536,512 - 32,768 =
        // 1,503,744.
        const GroupReport* deleted = carve.Group(-0x8000);
        ASSERT_NE(deleted, nullptr);
        EXPECT_EQ(deleted->chunks, 6u);
        EXPECT_EQ(deleted->complete, 1u);
        EXPECT_FALSE(deleted->signature);
        EXPECT_EQ(GroupDigests(carve, -0x8000), PublishedDigests("test1.md5"));
        EXPECT_EQ(GroupDigests(carve, 0), PublishedDigests("test.md5"));
    }

    struct CorpusCase {
        std::string name;
        std::string file;
    };

    // Inherits the corpus check, so each case skips by itself. WithParamInterface adds only the
    // parameter, as the fixture already derives from Test.
    class CarveCorpusRun : public CarveCorpus, public ::testing::WithParamInterface<CorpusCase> { };

    // The group at 0 of a real mailbox is exactly what a mailbox run of it writes.
    TEST_P(CarveCorpusRun, GroupAtZeroIsTheMailboxRun)
    {
        model::Bytes mailbox = CorpusFile(GetParam().file);
        MemoryRun run(mailbox);
        RunResult normal = run.All();
        MemoryCarve carve(mailbox);
        const GroupReport* group = carve.Group(0);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->chunks, normal.chunkCount);
        // Must hold before the loop, which uses one index for both results.
        ASSERT_EQ(group->heads, normal.headCount);
        for (uint32_t i = 0; i < normal.headCount; ++i) {
            ASSERT_NE(carve.Message(0, i), nullptr);
            // Compared index by index, so the heads must come in the same order too, not just with
            // the same contents.
            EXPECT_EQ(Text(*carve.Message(0, i)), run.Message(i)) << MessageFileName(i);
        }
    }

    INSTANTIATE_TEST_SUITE_P(Corpus, CarveCorpusRun,
        ::testing::Values(CorpusCase { "OutlookDBX", "test_OutlookDBX.dbx" }, CorpusCase { "Test", "test.dbx" },
            CorpusCase { "Test1", "test1.dbx" }),
        CaseName());

} // namespace
} // namespace vantrel::testing
