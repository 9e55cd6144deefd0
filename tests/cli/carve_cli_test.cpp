// vantrel-cli --carve: the groups as text and JSON, the folders they go to, the spilled sort
// on the real file system, and the exit codes of a normal run.
#include "cli/cli_runner.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // A mailbox with three messages and the remains of a deleted one whose chunks name places
    // 0x8000 further on, 3 sectors into an image.
    std::vector<unsigned char> SmallImage()
    {
        MailboxBuilder box(40'000);
        box.Chain(Consecutive(1024, 3), MessageText(1500, 1));
        box.Chain({ 8000 }, MessageText(400, 2));
        box.Chain(Consecutive(14'000, 40), MessageText(40 * 512, 3));
        box.Chunk(12'000, 0x8000 + 12'528, "deleted ", 0x8000 + 12'000).Chunk(12'528, 0, "message", 0x8000 + 12'528);
        std::vector<unsigned char> image(3 * 512 + box.Bytes().size(), 0x77);
        std::copy(box.Bytes().begin(), box.Bytes().end(), image.begin() + 3 * 512);
        return image;
    }

    bool Has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    class CarveCli : public ::testing::Test {
    protected:
        void SetUp() override { WriteFile(folder_ / "disk.img", SmallImage()); }
        TempFolder folder_;
    };

    TEST_F(CarveCli, ListsTheGroupsAndWritesEachIntoItsFolder)
    {
        Outcome run = RunCli(folder_.Path(), { "--carve", "-o", "out", "disk.img" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Has(run.out, "@+0x600")) << run.out;
        EXPECT_TRUE(Has(run.out, "@-0x7a00")) << run.out;
        EXPECT_TRUE(Has(run.out, "2 groups (0 listed only), 4 messages: 4 complete, 0 incomplete, 0 copies"))
            << run.out;
        EXPECT_EQ(ReadFile(folder_ / "out/disk.img@+0x600/mail_0.eml"), MessageText(1500, 1));
        EXPECT_EQ(ReadFile(folder_ / "out/disk.img@+0x600/mail_1.eml"), MessageText(400, 2));
        EXPECT_EQ(ReadFile(folder_ / "out/disk.img@-0x7a00/mail_0.eml"), "deleted message");
    }

    TEST_F(CarveCli, JsonListsGroupsAndTotals)
    {
        Outcome run = RunCli(folder_.Path(), { "--carve", "--json", "--memory", "1K", "-o", "out", "disk.img" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        nlohmann::json document = nlohmann::json::parse(run.out);
        const nlohmann::json& image = document["images"][0];
        EXPECT_EQ(image["chunks"], 46);
        EXPECT_GT(image["spilledRuns"].get<int>(), 0) << "a budget of 1 KiB spills the sort";
        ASSERT_EQ(image["groups"].size(), 2u);
        EXPECT_EQ(image["groups"][0]["shift"], "-0x7a00");
        EXPECT_EQ(image["groups"][1]["shift"], "+0x600");
        EXPECT_EQ(image["groups"][1]["signature"], true);
        EXPECT_EQ(image["groups"][1]["heads"], 3);
        EXPECT_EQ(image["totals"]["complete"], 4);
        EXPECT_EQ(image["totals"]["written"], 4);
    }

    struct FailureCase {
        std::string name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string error;
    };

    class CarveCliFailure : public CarveCli, public ::testing::WithParamInterface<FailureCase> { };

    TEST_P(CarveCliFailure, IsReportedAndSetsTheExitCode)
    {
        fs::create_directories(folder_ / "out");
        WriteFile(folder_ / "out/disk.img@+0x600", { 'x' }); // a file where a group's folder must go
        Outcome run = RunCli(folder_.Path(), GetParam().arguments);
        EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
        EXPECT_TRUE(Has(run.err, GetParam().error)) << run.err;
    }

    INSTANTIATE_TEST_SUITE_P(Table, CarveCliFailure,
        ::testing::Values(
            FailureCase { "MissingImage", { "--carve", "-o", "other", "nothing.img", "disk.img" }, 1, "nothing.img: " },
            FailureCase { "BadBudget", { "--carve", "--memory", "lots", "disk.img" }, 2, "memory" }),
        CaseName());

} // namespace
} // namespace vantrel::testing
