// Paths as users have them: names beyond ASCII, folders deeper than the old 260-character
// limit of Windows, and mailboxes read at offsets past 4 GiB. The same on every platform.
#include "engine/file_api.h"
#include "engine/recovery_run.h"
#include "output/utf8_path.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"
#include "support/recording_owner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    struct NameCase {
        const char* name;
        std::string folder; // UTF-8, as the program holds paths
        std::string mailbox;
        std::u16string wideFolder; // the same names in UTF-16, as Windows stores them
        std::u16string wideMailbox;
    };

    class NamedMailbox : public ::testing::TestWithParam<NameCase> { };

    // The UTF-8 path reaches the file system intact: the mailbox is found under its own
    // name, and the messages land in the folder of that name, not in a garbled one.
    TEST_P(NamedMailbox, IsRecoveredIntoTheFolderOfThatName)
    {
        TempFolder root;
        fs::path folder = root.Path() / fs::path(GetParam().wideFolder);
        fs::create_directories(folder);
        MailboxBuilder mailbox;
        mailbox.Chain(Consecutive(1000, 2), MessageText(700, 3)).Chunk(3000, 0, "two");
        mailbox.Save(folder / fs::path(GetParam().wideMailbox));
        std::string folderPath = Utf8FromPath(root.Path()) + "/" + GetParam().folder;
        std::string mailboxPath = folderPath + "/" + GetParam().mailbox;
        EXPECT_EQ(PathFromUtf8(mailboxPath), folder / fs::path(GetParam().wideMailbox));

        RecordingOwner owner;
        RunResult result = RecoveryRun().Run({ mailboxPath, folderPath }, owner);
        EXPECT_EQ(result.status, RunStatus::Finished);
        EXPECT_EQ(result.recoveredCount, 2u);
        EXPECT_EQ(ReadFile(folder / "mail_0.eml"), MessageText(700, 3));
        EXPECT_EQ(ReadFile(folder / "mail_1.eml"), "two");
        EXPECT_FALSE(fs::exists(folder / "mail_2.eml"));
    }

    std::string DeepFolder()
    {
        std::string folder;
        for (int level = 0; level < 6; ++level) {
            folder += (level == 0 ? "" : "/") + std::string(50, static_cast<char>('a' + level));
        }
        return folder;
    }

    INSTANTIATE_TEST_SUITE_P(Names, NamedMailbox,
        ::testing::Values(NameCase { "Portuguese", "Correio \xC3\xA0 parte",
                              "Caixa de sa\xC3\xAD"
                              "da.dbx",
                              u"Correio \u00E0 parte", u"Caixa de sa\u00EDda.dbx" },
            NameCase { "Japanese", "\xE3\x83\xA1\xE3\x83\xBC\xE3\x83\xAB",
                "\xE5\x8F\x97\xE4\xBF\xA1\xE3\x83\x88\xE3\x83\xAC\xE3\x82\xA4.dbx", u"\u30E1\u30FC\u30EB",
                u"\u53D7\u4FE1\u30C8\u30EC\u30A4.dbx" },
            NameCase { "LongerThan260Characters", DeepFolder(), "Inbox.dbx", fs::path(DeepFolder()).u16string(),
                u"Inbox.dbx" }),
        CaseName());

    // A read far into a large file asks for the right place: the offset is 64 bits wide all
    // the way to the system.
    TEST(FileLayer, ReadsAtOffsetsPastFourGibibytes)
    {
        TempFolder folder;
        fs::path path = folder / "big.dbx";
        constexpr uint64_t kFar = (uint64_t { 5 } << 30) + 12'345;
        WriteFile(path, { 'h', 'e', 'a', 'd' });
        fs::resize_file(path, kFar + 100);
        {
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(kFar));
            file.write("far away", 8);
            ASSERT_TRUE(file.good());
        }
        uint64_t size = 0;
        FileHandle file = PlatformFiles().OpenInput(path.string(), &size, nullptr);
        ASSERT_NE(file, kInvalidHandle);
        EXPECT_EQ(size, kFar + 100);
        char bytes[16] = {};
        uint32_t got = 0;
        EXPECT_TRUE(PlatformFiles().ReadAt(file, kFar, bytes, 8, &got));
        EXPECT_EQ(std::string(bytes, got), "far away");
        EXPECT_TRUE(PlatformFiles().ReadAt(file, kFar + 96, bytes, 16, &got));
        EXPECT_EQ(got, 4u) << "a read over the end stops at the end";
        EXPECT_TRUE(PlatformFiles().ReadAt(file, 0, bytes, 4, &got));
        EXPECT_EQ(std::string(bytes, got), "head");
        PlatformFiles().Close(file);
    }

} // namespace
} // namespace vantrel::testing
