// A generated mailbox recovers to exactly what the generator expects of it.
#include "engine/eml_sink.h"
#include "engine/recovery_run.h"
#include "mkdbx/mailbox_generator.h"
#include "support/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <unistd.h>

namespace vantrel::mkdbx {
namespace {

    namespace fs = std::filesystem;

    std::vector<unsigned char> Generate(const GeneratorOptions& options, Expectation* expected)
    {
        std::vector<unsigned char> bytes;
        *expected = GenerateMailbox(
            options, [&](const unsigned char* data, size_t count) { bytes.insert(bytes.end(), data, data + count); });
        return bytes;
    }

    // Lower-cases the digest because the generator's own are lower-case and the test compares
    // strings. A file that cannot be opened reads as empty and gives the MD5 of no bytes, which no
    // expected message has, so it shows up as a mismatch.
    std::string FileMd5(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::string hex = vantrel::testing::Md5Hex(std::string(std::istreambuf_iterator<char>(in), {}));
        std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
        return hex;
    }

    class SilentObserver final : public RunObserver { };

    struct GeneratorCase {
        uint64_t seed;
        uint32_t sizeMib;
        uint32_t damagePerMille;
    };

    class GeneratorTest : public ::testing::TestWithParam<GeneratorCase> { };

    TEST_P(GeneratorTest, RecoveryWritesTheExpectedMessages)
    {
        // The size is widened to 64 bits before the shift: 3 MiB becomes 3,145,728 bytes. Digests
        // are on because the loop below compares them.
        GeneratorOptions options { uint64_t { GetParam().sizeMib } << 20, GetParam().seed, GetParam().damagePerMille,
            true };
        Expectation expected;
        std::vector<unsigned char> bytes = Generate(options, &expected);
        ASSERT_EQ(bytes.size(), options.size);
        ASSERT_GT(expected.messages.size(), 50u);
        // A damaged chain always leaves one entry that is not complete, so the recovered count
        // must fall below the total.
        if (options.damagePerMille > 0) {
            EXPECT_LT(expected.Recovered(), expected.messages.size());
        }

        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        fs::path folder = fs::temp_directory_path() / ("vantrel-mkdbx-" + std::to_string(getpid()));
        fs::create_directories(folder);
        // The temporary stream is closed at the end of this statement, so the whole file is
        // written out before the run opens it.
        std::ofstream(folder / "box.dbx", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const std::string mailbox = (folder / "box.dbx").string();
        SilentObserver observer;
        RecoveryRun run;
        RunResult result = run.Run(RunRequest { mailbox, folder.string() }, observer);
        ASSERT_EQ(result.status, RunStatus::Finished);
        ASSERT_NE(run.Engine(), nullptr);
        std::span<const uint32_t> heads = run.Engine()->heads();

        EXPECT_EQ(result.chunkCount, expected.chunks);
        EXPECT_EQ(result.headCount, expected.messages.size());
        EXPECT_EQ(result.recoveredCount, expected.Recovered());
        // Bounded by the shorter list, so a wrong count is reported above and neither list is read
        // past its end. The expected list is in head order, which ties index i to the file's name.
        for (uint32_t i = 0; i < std::min<size_t>(heads.size(), expected.messages.size()); ++i) {
            EXPECT_EQ(heads[i], expected.messages[i].head) << "message " << i;
            EXPECT_EQ(FileMd5(folder / MessageFileName(i)), expected.messages[i].md5) << "message " << i;
        }
        fs::remove_all(folder);
    }

    // No damage, then 80 and 400 messages in a thousand. The names, such as Seed7Damage80, hold
    // only letters and digits, as GoogleTest requires.
    INSTANTIATE_TEST_SUITE_P(Mailboxes, GeneratorTest,
        ::testing::Values(GeneratorCase { 1, 2, 0 }, GeneratorCase { 7, 3, 80 }, GeneratorCase { 42, 2, 400 }),
        [](const auto& test) {
            return "Seed" + std::to_string(test.param.seed) + "Damage" + std::to_string(test.param.damagePerMille);
        });

    TEST(GeneratorTest, SameSeedSameBytesOtherSeedOtherBytes)
    {
        Expectation ignored;
        GeneratorOptions options { 1u << 20, 5, 50, false };
        std::vector<unsigned char> first = Generate(options, &ignored);
        EXPECT_EQ(Generate(options, &ignored), first);
        // Only the seed changes, so a difference in the bytes can come from nothing else.
        options.seed = 6;
        EXPECT_NE(Generate(options, &ignored), first);
    }

} // namespace
} // namespace vantrel::mkdbx
