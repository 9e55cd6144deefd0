// The real mailboxes written by the mail client itself must come out byte for byte.
#include "engine/eml_sink.h"
#include "engine/recovery_run.h"
#include "support/mailbox_builder.h"
#include "support/recording_owner.h"

#include <gtest/gtest.h>

#include "support/md5.h"
#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // Returns the digests one per line of the file, sorted so that callers can compare them
    // without regard to order. Repeated digests are kept, so two equal messages need two lines. A
    // file that cannot be opened gives an empty list.
    std::vector<std::string> ExpectedDigests(const fs::path& file)
    {
        std::ifstream in(file);
        std::vector<std::string> digests;
        for (std::string line; std::getline(in, line);) {
            // Takes out whitespace anywhere in the line, so a carriage return left by a Windows
            // line end does not spoil the comparison.
            line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return std::isspace(c); }), line.end());
            if (!line.empty()) {
                digests.push_back(line);
            }
        }
        std::sort(digests.begin(), digests.end());
        return digests;
    }

    struct CorpusCase {
        // Base name without extension: the test adds ".dbx" for the mailbox and ".md5" for its
        // digests, and the name also becomes the test's own, so it may hold letters, digits and
        // underscores alone.
        const char* mailbox;
        uint32_t messages;
    };

    class CorpusTest : public ::testing::TestWithParam<CorpusCase> { };

    TEST_P(CorpusTest, EveryMessageMatchesItsPublishedDigest)
    {
        fs::path corpus = VANTREL_CORPUS_DIR;
        // The corpus is optional; without the folder each case is reported as skipped, not failed.
        if (!fs::exists(corpus)) {
            GTEST_SKIP() << "no real mailboxes at " << corpus << "; skipping";
        }
        fs::path mailbox = corpus / (std::string(GetParam().mailbox) + ".dbx");
        TempFolder out;
        RecordingOwner owner;
        RunResult result = RecoveryRun().Run({ mailbox.string(), out.Path().string() }, owner);
        ASSERT_EQ(result.status, RunStatus::Finished);
        EXPECT_EQ(result.headCount, GetParam().messages);
        EXPECT_EQ(result.recoveredCount, GetParam().messages);
        EXPECT_FALSE(result.mailboxChanged);
        std::vector<std::string> digests;
        for (uint32_t i = 0; i < result.headCount; ++i) {
            digests.push_back(Md5Hex(ReadFile(out / MessageFileName(i))));
        }
        // Both lists are sorted, so a digest does not tell which mail_N.eml was wrong, only that
        // the set differs.
        std::sort(digests.begin(), digests.end());
        EXPECT_EQ(digests, ExpectedDigests(corpus / (std::string(GetParam().mailbox) + ".md5")));
    }

    INSTANTIATE_TEST_SUITE_P(RealMailboxes, CorpusTest,
        ::testing::Values(CorpusCase { "test_OutlookDBX", 28 }, CorpusCase { "test", 1 }, CorpusCase { "test1", 1 }),
        [](const auto& test) { return std::string(test.param.mailbox); });

} // namespace
} // namespace vantrel::testing
