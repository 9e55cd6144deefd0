// The output folder never loses a user's file: names of one call never meet, nothing of the
// user's is replaced unless asked, and the run record is never written through anything.
#include "cli/cli_runner.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    std::string Utf8Name(const fs::path& path)
    {
        std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

    bool Has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    void OneMessage(const fs::path& mailbox, const std::string& text)
    {
        fs::create_directories(mailbox.parent_path());
        MailboxBuilder builder;
        builder.Chunk(1000, 0, text);
        builder.Save(mailbox);
    }

    // Every file below `folder`, by its path relative to it, with its bytes.
    std::map<std::string, std::string> Contents(const fs::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().filename() != "vantrel-run.json") {
                files[entry.path().lexically_relative(folder).generic_string()] = ReadFile(entry.path());
            }
        }
        return files;
    }

    struct SameNameCase {
        const char* name;
        std::vector<std::string> mailboxes; // made with one message each, its text the path
        std::vector<std::string> arguments; // before the inputs
        std::vector<std::string> inputs;
        std::map<std::string, std::string> expected; // below out/
        bool needsCase = false; // two inputs differ in case alone
    };

    void PrintTo(const SameNameCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class SameNames : public ::testing::TestWithParam<SameNameCase> { };

    // Mailboxes of one name each get a place of their own, the first free of stem, stem_2, ...
    TEST_P(SameNames, NeverShareAPlace)
    {
        TempFolder folder;
        if (GetParam().needsCase) {
            OneMessage(folder / "probe" / "a.dbx", "x");
            OneMessage(folder / "probe" / "A.dbx", "y");
            if (fs::file_size(folder / "probe" / "a.dbx") != fs::file_size(folder / "probe" / "A.dbx")
                || ListFolder(folder / "probe").size() != 2) {
                GTEST_SKIP() << "this file system folds case";
            }
        }
        for (const std::string& mailbox : GetParam().mailboxes) {
            OneMessage(folder / mailbox, mailbox);
        }
        std::vector<std::string> arguments = GetParam().arguments;
        arguments.insert(arguments.end(), { "-o", "out" });
        arguments.insert(arguments.end(), GetParam().inputs.begin(), GetParam().inputs.end());
        Outcome run = RunCli(folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Contents(folder / "out"), GetParam().expected) << run.out;
    }

    INSTANTIATE_TEST_SUITE_P(Calls, SameNames,
        ::testing::Values(SameNameCase { "ArgumentsInTheirOrder", { "a/Inbox.dbx", "b/Inbox.dbx", "Inbox_2.dbx" }, {},
                              { "a/Inbox.dbx", "b/Inbox.dbx", "Inbox_2.dbx" },
                              { { "Inbox/mail_0.eml", "a/Inbox.dbx" }, { "Inbox_2/mail_0.eml", "b/Inbox.dbx" },
                                  { "Inbox_2_2/mail_0.eml", "Inbox_2.dbx" } } },
            SameNameCase { "FolderInputInAnyCase", { "store/Inbox.dbx", "store/Inbox.DBX", "store/Inbox_2.dbx" }, {},
                { "store" },
                { { "Inbox/mail_0.eml", "store/Inbox.DBX" }, { "Inbox_2/mail_0.eml", "store/Inbox.dbx" },
                    { "Inbox_2_2/mail_0.eml", "store/Inbox_2.dbx" } },
                true },
            SameNameCase { "MboxFiles", { "a/Inbox.dbx", "b/Inbox.dbx", "Inbox_2.dbx" }, { "--format=mbox" },
                { "a/Inbox.dbx", "b/Inbox.dbx", "Inbox_2.dbx" },
                { { "Inbox.mbox", "From MAILER-DAEMON Thu Jan  1 00:00:00 1970\na/Inbox.dbx\n\n" },
                    { "Inbox_2.mbox", "From MAILER-DAEMON Thu Jan  1 00:00:00 1970\nb/Inbox.dbx\n\n" },
                    { "Inbox_2_2.mbox", "From MAILER-DAEMON Thu Jan  1 00:00:00 1970\nInbox_2.dbx\n\n" } } }),
        CaseName());

    // Names compare as a file system that folds case compares them, whatever this one does.
    TEST(SameNames, DifferInCaseOnlyStillApart)
    {
        TempFolder folder;
        OneMessage(folder / "a" / "Inbox.dbx", "upper");
        OneMessage(folder / "b" / "inbox.dbx", "lower");
        Outcome run = RunCli(folder.Path(), { "-o", "out", "a/Inbox.dbx", "b/inbox.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Contents(folder / "out"),
            (std::map<std::string, std::string> {
                { "Inbox/mail_0.eml", "upper" }, { "inbox_2/mail_0.eml", "lower" } }));
    }

    struct InTheWayCase {
        const char* name;
        bool (*prepare)(const fs::path& record); // false where this platform cannot make it
        Feature needs;
    };

    void PrintTo(const InTheWayCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class RecordInTheWay : public ::testing::TestWithParam<InTheWayCase> { };

    // A link, a folder or a FIFO under the record's name is refused before anything is
    // written, also with --overwrite, and left as it was.
    TEST_P(RecordInTheWay, RefusesTheRunAndKeepsIt)
    {
        TempFolder folder;
        OneMessage(folder / "box.dbx", "hello");
        fs::create_directories(folder / "out");
        WriteFile(folder / "outside.json", { 'm', 'i', 'n', 'e' });
        if (!GetParam().prepare(folder / "out" / "vantrel-run.json")) {
            GTEST_SKIP() << Missing(GetParam().needs);
        }
        for (bool overwrite : { false, true }) {
            std::vector<std::string> arguments = { "-o", "out", "box.dbx" };
            if (overwrite) {
                arguments.insert(arguments.begin(), "--overwrite");
            }
            Outcome run = RunCli(folder.Path(), arguments);
            EXPECT_EQ(run.exitCode, 1) << run.out;
            EXPECT_TRUE(Has(run.err, "vantrel-run.json")) << run.err;
            EXPECT_EQ(ReadFile(folder / "outside.json"), "mine");
            EXPECT_EQ(ListFolder(folder / "out"), std::vector<std::string> { "vantrel-run.json" });
        }
    }

    INSTANTIATE_TEST_SUITE_P(Kinds, RecordInTheWay,
        ::testing::Values(InTheWayCase { "LinkOutOfTheFolder",
                              [](const fs::path& record) {
                                  return MakeLink(record.parent_path().parent_path() / "outside.json", record);
                              },
                              Feature::Links },
            InTheWayCase { "DanglingLink",
                [](const fs::path& record) { return MakeLink(record.parent_path() / "nowhere.json", record); },
                Feature::Links },
            InTheWayCase {
                "Folder", [](const fs::path& record) { return fs::create_directory(record); }, Feature::None },
            InTheWayCase { "Fifo", [](const fs::path& record) { return MakeFifo(record); }, Feature::Fifo }),
        CaseName());

    // A file of the user's under a name that a run would give its output stays as it was.
    TEST(UsersFiles, AMessageNamedLikeOneOfTheUsersMovesOn)
    {
        TempFolder folder;
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "Date: Wed, 14 May 2003 12:30:00 +0000\r\nSubject: notes\r\n\r\nbody");
        mailbox.Save(folder / "box.dbx");
        fs::create_directories(folder / "out");
        WriteFile(folder / "out" / "2003-05-14 1230 - notes.eml", { 'm', 'i', 'n', 'e' });
        for (const char* overwrite : { "--no-times", "--overwrite" }) {
            Outcome run = RunCli(folder.Path(), { overwrite, "--names=date-subject", "-o", "out", "box.dbx" });
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(ReadFile(folder / "out" / "2003-05-14 1230 - notes.eml"), "mine");
            EXPECT_TRUE(Has(ReadFile(folder / "out" / "2003-05-14 1230 - notes (2).eml"), "body"));
            fs::remove(folder / "out" / "vantrel-run.json");
            fs::remove(folder / "out" / "2003-05-14 1230 - notes (2).eml");
        }
    }

    TEST(UsersFiles, AnMboxOfTheUsersIsNotReplaced)
    {
        TempFolder folder;
        OneMessage(folder / "Inbox.dbx", "new");
        WriteFile(folder / "Inbox.mbox", { 'm', 'i', 'n', 'e' });
        WriteFile(folder / "Inbox.index.csv", { 'c', 's', 'v' });
        Outcome run = RunCli(folder.Path(), { "--format=mbox", "--index", "Inbox.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(folder / "Inbox.mbox"), "mine");
        EXPECT_EQ(ReadFile(folder / "Inbox.index.csv"), "csv");
        EXPECT_TRUE(Has(ReadFile(folder / "Inbox_2.mbox"), "new"));
        EXPECT_TRUE(fs::exists(folder / "Inbox_2.index.csv"));
    }

    // A mailbox named as its own mbox would be stays as it is: the mbox takes the next name.
    TEST(UsersFiles, AMailboxNamedLikeItsMboxIsLeftAlone)
    {
        TempFolder folder;
        OneMessage(folder / "out" / "Inbox.mbox", "new");
        std::string before = ReadFile(folder / "out" / "Inbox.mbox");
        Outcome run = RunCli(folder.Path(), { "--overwrite", "--format=mbox", "-o", "out", "out/Inbox.mbox" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(folder / "out" / "Inbox.mbox"), before);
        EXPECT_TRUE(Has(ReadFile(folder / "out" / "Inbox_2.mbox"), "new"));
    }

    // A fixed name of the user's refuses the run unless --overwrite says to replace it.
    TEST(UsersFiles, AnIndexOfTheUsersIsReplacedOnlyWhenAsked)
    {
        TempFolder folder;
        OneMessage(folder / "box.dbx", "new");
        fs::create_directories(folder / "out");
        WriteFile(folder / "out" / "index.csv", { 'c', 's', 'v' });
        Outcome refused = RunCli(folder.Path(), { "--index", "-o", "out", "box.dbx" });
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(Has(refused.err, "index.csv")) << refused.err;
        EXPECT_EQ(ListFolder(folder / "out"), std::vector<std::string> { "index.csv" });
        EXPECT_EQ(ReadFile(folder / "out" / "index.csv"), "csv");
        Outcome replaced = RunCli(folder.Path(), { "--overwrite", "--index", "-o", "out", "box.dbx" });
        EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
        EXPECT_TRUE(Has(ReadFile(folder / "out" / "index.csv"), "mail_0.eml"));
    }

    // A small image: one mailbox, one message, three sectors in.
    void SmallImage(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        MailboxBuilder box(40'000);
        box.Chunk(1024, 0, text);
        std::vector<unsigned char> image(3 * 512 + box.Bytes().size(), 0x77);
        std::copy(box.Bytes().begin(), box.Bytes().end(), image.begin() + 3 * 512);
        WriteFile(path, image);
    }

    // Images of one name get apart folders; a second carve into the folder is refused unless
    // asked to replace the first, which it then does; every group's folder has its record.
    TEST(CarveFolders, FollowTheRulesOfAMailboxRun)
    {
        TempFolder folder;
        SmallImage(folder / "a" / "disk.img", "first");
        SmallImage(folder / "b" / "disk.img", "second");
        SmallImage(folder / "disk.img_2", "third");
        Outcome run = RunCli(folder.Path(), { "--carve", "-o", "out", "a/disk.img", "b/disk.img", "disk.img_2" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Contents(folder / "out"),
            (std::map<std::string, std::string> { { "disk.img@+0x600/mail_0.eml", "first" },
                { "disk.img_2@+0x600/mail_0.eml", "second" }, { "disk.img_2_2@+0x600/mail_0.eml", "third" } }));
        nlohmann::json record = nlohmann::json::parse(ReadFile(folder / "out/disk.img@+0x600/vantrel-run.json"));
        EXPECT_EQ(record["files"], nlohmann::json::array({ "mail_0.eml" }));

        SmallImage(folder / "a" / "disk.img", "again");
        Outcome refused = RunCli(folder.Path(), { "--carve", "-o", "out", "a/disk.img" });
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(Has(refused.err, "--overwrite")) << refused.err;
        EXPECT_EQ(ReadFile(folder / "out/disk.img@+0x600/mail_0.eml"), "first");

        Outcome replaced = RunCli(folder.Path(), { "--carve", "--overwrite", "-o", "out", "a/disk.img" });
        EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
        EXPECT_EQ(ReadFile(folder / "out/disk.img@+0x600/mail_0.eml"), "again");
        EXPECT_EQ(ReadFile(folder / "out/disk.img_2@+0x600/mail_0.eml"), "second");
    }

    // A folder or file of the user's that looks like a group's stays as it is; the image moves on.
    TEST(CarveFolders, AFolderOfTheUsersIsLeftAlone)
    {
        TempFolder folder;
        SmallImage(folder / "disk.img", "carved");
        fs::create_directories(folder / "out" / "disk.img@+0x600");
        WriteFile(folder / "out" / "disk.img@+0x600" / "notes.txt", { 'm', 'i', 'n', 'e' });
        WriteFile(folder / "out" / "disk.img_2@+0x600", { 'f', 'i', 'l', 'e' });
        Outcome run = RunCli(folder.Path(), { "--carve", "--overwrite", "-o", "out", "disk.img" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Contents(folder / "out"),
            (std::map<std::string, std::string> { { "disk.img@+0x600/notes.txt", "mine" },
                { "disk.img_2@+0x600", "file" }, { "disk.img_3@+0x600/mail_0.eml", "carved" } }));
    }

    // Names beyond ASCII reach the output folder and the groups' folders as given.
    TEST(CarveFolders, KeepNamesBeyondAscii)
    {
        TempFolder folder;
        const fs::path image = folder.Path() / std::u8string(u8"disco ç.img");
        SmallImage(image, "ok");
        std::u8string out = u8"Saída";
        Outcome run = RunCli(
            folder.Path(), { "--carve", "-o", std::string(out.begin(), out.end()), Utf8Name(image.filename()) });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(folder.Path() / out / std::u8string(u8"disco ç.img@+0x600") / "mail_0.eml"), "ok");
    }

} // namespace
} // namespace vantrel::testing
