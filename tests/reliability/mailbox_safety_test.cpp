// On the real file system: the mailbox comes out of a recovery exactly as it went in, and
// nothing appears anywhere but the message files in the output folder.
#include "engine/eml_sink.h"
#include "engine/recovery_run.h"
#include "reliability/damaged_mailbox.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"
#include "support/recording_owner.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // Every path below `root` with its size, in order; folders end in '/'.
    std::vector<std::string> Tree(const fs::path& root)
    {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string name = fs::relative(entry.path(), root).generic_string();
            // Links are tested first because is_directory and file_size follow them: a planted
            // link would otherwise be listed as whatever it points to.
            if (entry.is_symlink()) {
                entries.push_back(name + " -> " + fs::read_symlink(entry.path()).generic_string());
            } else if (entry.is_directory()) {
                entries.push_back(name + "/");
            } else {
                entries.push_back(name + " " + std::to_string(entry.file_size()));
            }
        }
        // The iterator's order is unspecified, so two listings of the same folder are comparable
        // only once sorted.
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    struct FileState {
        std::string bytes;
        FileMeta meta;
    };

    FileState StateOf(const fs::path& file)
    {
        return FileState { ReadFile(file), MetaOf(file) };
    }

    // Runs in a working folder of its own, so that a file written to the wrong place shows.
    class InFolder {
    public:
        explicit InFolder(const fs::path& folder)
            : previous_(fs::current_path())
        {
            fs::current_path(folder);
        }
        // The working folder belongs to the whole process, so it has to be put back before later
        // tests run.
        ~InFolder() { fs::current_path(previous_); }
        InFolder(const InFolder&) = delete;
        InFolder& operator=(const InFolder&) = delete;

    private:
        fs::path previous_;
    };

    // The mailbox is held as a function, so its bytes are built when the test runs and not when
    // the cases are registered.
    struct SafetyCase {
        const char* name;
        std::vector<unsigned char> (*mailbox)();
    };

    // Two chains with heads at 1000 and 40,000, numbered 0 and 1 in file order. With at most 512
    // bytes to a chunk, 1400 bytes take three (512 + 512 + 376) and 600 take two (512 + 88).
    std::vector<unsigned char> WholeMessages()
    {
        MailboxBuilder box(100'000);
        box.Chain(Consecutive(1000, 3), MessageText(1400, 1)).Chain({ 40'000, 70'000 }, MessageText(600, 2));
        return box.Bytes();
    }
    std::vector<unsigned char> Damaged()
    {
        return DamagedMailbox(11);
    }
    std::vector<unsigned char> TooShort()
    {
        return MailboxBuilder(30'000).Chunk(1000, 0, "x").Bytes();
    }

    // GoogleTest finds this by argument lookup; without it a failing case would be shown as the
    // raw bytes of its struct.
    void PrintTo(const SafetyCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class MailboxSafetyTest : public ::testing::TestWithParam<SafetyCase> { };

    TEST_P(MailboxSafetyTest, MailboxIsUnchangedAndOnlyMessageFilesAppear)
    {
        TempFolder root;
        // All three folders exist before the first listing, so none of them counts as something
        // the run added.
        fs::create_directories(root / "in");
        fs::create_directories(root / "out");
        fs::create_directories(root / "work");
        fs::path mailbox = root / "in" / "box.dbx";
        WriteFile(mailbox, GetParam().mailbox());
        // An old time stamp, so that any change shows however coarse the clock is.
        fs::last_write_time(mailbox, fs::last_write_time(mailbox) - std::chrono::hours(30));
        // Taken after the time stamp is moved back, since that step itself alters the file's
        // times.
        FileState before = StateOf(mailbox);
        std::vector<std::string> treeBefore = Tree(root.Path());

        RunResult result;
        {
            InFolder work(root / "work");
            RecordingOwner owner;
            result = RecoveryRun().Run({ mailbox.string(), (root / "out").string() }, owner);
        }

        FileState after = StateOf(mailbox);
        // A plain == keeps a failure from printing the whole mailbox.
        EXPECT_TRUE(after.bytes == before.bytes) << "the mailbox's bytes changed";
        // Two unreadable times would both be 0 and compare equal, so the next checks need this
        // one.
        EXPECT_NE(before.meta.modified, 0) << "the mailbox's times could not be read";
        EXPECT_EQ(after.meta.modified, before.meta.modified);
        EXPECT_EQ(after.meta.changed, before.meta.changed);
        EXPECT_EQ(after.meta.mode, before.meta.mode);
        std::vector<std::string> expected = treeBefore;
        // Each head is owed one file, whether or not its message is complete. The size comes from
        // the written file itself, so this checks names and number, not content; file_size throws
        // if the file is missing. With no heads the tree must be just as before.
        for (uint32_t i = 0; i < result.headCount; ++i) {
            fs::path message = root / "out" / MessageFileName(i);
            expected.push_back("out/" + MessageFileName(i) + " " + std::to_string(fs::file_size(message)));
        }
        // Index order is not string order: mail_10.eml sorts before mail_2.eml.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Tree(root.Path()), expected);
    }

    INSTANTIATE_TEST_SUITE_P(Mailboxes, MailboxSafetyTest,
        ::testing::Values(SafetyCase { "WholeMessages", WholeMessages }, SafetyCase { "Damaged", Damaged },
            SafetyCase { "TooShort", TooShort }),
        [](const auto& test) { return std::string(test.param.name); });

    // A link planted under a message's name must not carry the message out of the folder.
    TEST(MailboxSafety, LinkUnderAMessageNameIsNotFollowed)
    {
        TempFolder root;
        fs::create_directories(root / "out");
        fs::path mailbox = root / "box.dbx";
        WriteFile(mailbox, WholeMessages());
        WriteFile(root / "elsewhere.txt", { 'k', 'e', 'e', 'p' });
        if (!MakeLink(root / "elsewhere.txt", root / "out" / "mail_0.eml")) {
            GTEST_SKIP() << Missing(Feature::Links);
        }

        RecordingOwner owner;
        RunResult result = RecoveryRun().Run({ mailbox.string(), (root / "out").string() }, owner);

        EXPECT_EQ(ReadFile(root / "elsewhere.txt"), "keep");
        EXPECT_TRUE(fs::is_symlink(root / "out" / "mail_0.eml"));
        // The refused file costs only its own message: the second chain is still written in full.
        EXPECT_EQ(ReadFile(root / "out" / "mail_1.eml"), MessageText(600, 2));
        EXPECT_EQ(result.recoveredCount, 1u);
        ASSERT_FALSE(owner.messages.empty());
        EXPECT_EQ(owner.messages[0].error, FileError::IsLink);
    }

} // namespace
} // namespace vantrel::testing
