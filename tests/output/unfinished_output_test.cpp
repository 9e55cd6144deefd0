// A program that must end at once takes back the message in the making first: no cut message
// stays under a normal name, and an mbox keeps its whole messages only.
#include "engine/eml_sink.h"
#include "engine/unfinished_output.h"
#include "output/eml_writer.h"
#include "output/mbox_sink.h"
#include "support/mailbox_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    void Append(MessageSink& sink, std::string_view text)
    {
        FileError error = FileError::None;
        ASSERT_TRUE(sink.Append(
            reinterpret_cast<const unsigned char*>(text.data()), static_cast<uint32_t>(text.size()), &error));
    }

    // Writes one whole message, then begins a second whose bytes outgrow the writer's buffer,
    // and ends the process as a second Ctrl-C does.
    void EndAtOnceWithin(MessageSink& sink)
    {
        FileError error = FileError::None;
        uint64_t bytes = 0;
        sink.Begin(0, 0, &error);
        Append(sink, "Subject: whole\r\n\r\nkept\r\n");
        sink.End(MessageOutcome::Complete, &bytes, &error);
        sink.Begin(1, 0, &error);
        Append(sink, "Subject: cut\r\n\r\n");
        std::string body(3u << 20, 'x');
        Append(sink, body);
        UnfinishedOutput::TakeBack();
        std::_Exit(3);
    }

    // A death test's child may run the test again from its start, so the folder is one that
    // both processes name alike, emptied before each case.
    class UnfinishedOutputDeathTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ::testing::FLAGS_gtest_death_test_style = "threadsafe";
            const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
            folder_ = fs::temp_directory_path() / (std::string("vantrel-unfinished-") + info->name());
            fs::remove_all(folder_);
            fs::create_directories(folder_);
            path_ = folder_.string();
        }
        void TearDown() override { fs::remove_all(folder_); }

        fs::path folder_;
        std::string path_;
    };

    TEST_F(UnfinishedOutputDeathTest, AMessageFileInTheMakingGoes)
    {
        EXPECT_EXIT(
            {
                EmlFileSink sink(PlatformFiles(), path_, OutputMode::CreateNew);
                EndAtOnceWithin(sink);
            },
            ::testing::ExitedWithCode(3), "");
        EXPECT_EQ(ListFolder(folder_), std::vector<std::string> { "mail_0.eml" });
        EXPECT_EQ(ReadFile(folder_ / "mail_0.eml"), "Subject: whole\r\n\r\nkept\r\n");
    }

    // The file that the message in the making was to replace keeps what it held.
    TEST_F(UnfinishedOutputDeathTest, AFileBeingReplacedStaysAsItWas)
    {
        WriteFile(folder_ / "mail_1.eml", { 'o', 'l', 'd' });
        EXPECT_EXIT(
            {
                EmlFileSink sink(PlatformFiles(), path_, OutputMode::Replace);
                EndAtOnceWithin(sink);
            },
            ::testing::ExitedWithCode(3), "");
        EXPECT_EQ(ListFolder(folder_), (std::vector<std::string> { "mail_0.eml", "mail_1.eml" }));
        EXPECT_EQ(ReadFile(folder_ / "mail_1.eml"), "old");
    }

    TEST_F(UnfinishedOutputDeathTest, ANamedMessageFileInTheMakingGoes)
    {
        EXPECT_EXIT(
            {
                EmlWriter sink(PlatformFiles(), path_, EmlWriterOptions { NameStyle::DateSubject, false });
                EndAtOnceWithin(sink);
            },
            ::testing::ExitedWithCode(3), "");
        EXPECT_EQ(ListFolder(folder_), std::vector<std::string> { "undated - whole.eml" });
    }

    // One made to replace an earlier mbox takes that one's name, with its whole messages.
    TEST_F(UnfinishedOutputDeathTest, AnMboxReplacingAnotherTakesItsPlaceWithItsWholeMessages)
    {
        WriteFile(folder_ / "box.mbox", { 'o', 'l', 'd' });
        EXPECT_EXIT(
            {
                MboxSink sink(PlatformFiles(), path_, "box.mbox", OutputMode::Replace);
                EndAtOnceWithin(sink);
            },
            ::testing::ExitedWithCode(3), "");
        EXPECT_EQ(ListFolder(folder_), std::vector<std::string> { "box.mbox" });
        std::string mbox = ReadFile(folder_ / "box.mbox");
        EXPECT_TRUE(mbox.starts_with("From ")) << mbox;
        EXPECT_TRUE(mbox.ends_with("kept\r\n\n")) << mbox.substr(mbox.size() > 40 ? mbox.size() - 40 : 0);
    }

    TEST_F(UnfinishedOutputDeathTest, AnMboxIsCutBackToItsLastWholeMessage)
    {
        EXPECT_EXIT(
            {
                MboxSink sink(PlatformFiles(), path_, "box.mbox");
                EndAtOnceWithin(sink);
            },
            ::testing::ExitedWithCode(3), "");
        std::string mbox = ReadFile(folder_ / "box.mbox");
        EXPECT_TRUE(mbox.starts_with("From ")) << mbox;
        EXPECT_TRUE(mbox.ends_with("kept\r\n\n")) << mbox.substr(mbox.size() > 40 ? mbox.size() - 40 : 0);
        EXPECT_EQ(mbox.find("Subject: cut"), std::string::npos);
    }

} // namespace
} // namespace vantrel::testing
