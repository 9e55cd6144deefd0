// --overwrite removes only what an earlier run of this program made: the files its record
// lists, under the names the run gives them, that are still the files it made. What it writes
// again under a name it replaces with a file of its own, never through a link.
#include "cli/cli_runner.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    bool Has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    std::vector<unsigned char> Bytes(std::string_view text)
    {
        return { text.begin(), text.end() };
    }

    std::string Held(const fs::path& file)
    {
        std::error_code error;
        return fs::exists(file, error) ? ReadFile(file) : std::string("(gone)");
    }

    void OneMessage(const fs::path& mailbox)
    {
        MailboxBuilder builder;
        builder.Chunk(1000, 0, "Subject: new\r\n\r\nnew\r\n");
        builder.Save(mailbox);
    }

    bool MakeHardLink(const fs::path& target, const fs::path& link)
    {
        std::error_code error;
        fs::create_hard_link(target, link, error);
        return !error;
    }

    struct LinkCase {
        std::string name;
        std::string file; // in the output folder
        bool hard; // else a symbolic link
        bool afterARun; // the link takes the place of a file an earlier run made and lists
        int exitCode;
    };

    void PrintTo(const LinkCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class LinkInTheOutputFolder : public ::testing::TestWithParam<LinkCase> { };

    // A symbolic link is refused by name; a hard link is replaced by a file of the run's own.
    // Either way the file it leads to keeps its bytes.
    TEST_P(LinkInTheOutputFolder, NeverChangesWhatItLeadsTo)
    {
        const LinkCase& c = GetParam();
        TempFolder folder;
        OneMessage(folder / "box.dbx");
        WriteFile(folder / "mine.txt", Bytes("mine"));
        fs::create_directories(folder / "out");
        if (c.afterARun) {
            ASSERT_EQ(RunCli(folder.Path(), { "--index", "-o", "out", "box.dbx" }).exitCode, 0);
            fs::remove(folder / "out" / c.file);
        }
        fs::path link = folder / "out" / c.file;
        if (c.hard ? !MakeHardLink(folder / "mine.txt", link) : !MakeLink(folder / "mine.txt", link)) {
            GTEST_SKIP() << (c.hard ? "no hard link can be made here" : Missing(Feature::Links));
        }
        Outcome run = RunCli(folder.Path(), { "--overwrite", "--index", "-o", "out", "box.dbx" });
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(Held(folder / "mine.txt"), "mine");
        if (c.exitCode == 0) {
            EXPECT_NE(ReadFile(link), "mine");
        }
    }

    INSTANTIATE_TEST_SUITE_P(Names, LinkInTheOutputFolder,
        ::testing::Values(LinkCase { "MessageLink", "mail_0.eml", false, false, 1 },
            LinkCase { "MessageLinkAfterARun", "mail_0.eml", false, true, 1 },
            LinkCase { "MessageHardLink", "mail_0.eml", true, false, 0 },
            LinkCase { "MessageHardLinkAfterARun", "mail_0.eml", true, true, 0 },
            LinkCase { "RecordLink", "vantrel-run.json", false, false, 1 },
            LinkCase { "RecordLinkAfterARun", "vantrel-run.json", false, true, 1 },
            // What it leads to is no record: it cannot be read as one, so the run is refused.
            LinkCase { "RecordHardLink", "vantrel-run.json", true, false, 1 },
            LinkCase { "RecordHardLinkAfterARun", "vantrel-run.json", true, true, 1 },
            LinkCase { "IndexLink", "index.csv", false, false, 1 },
            LinkCase { "IndexLinkAfterARun", "index.csv", false, true, 1 },
            LinkCase { "IndexHardLink", "index.csv", true, false, 0 },
            LinkCase { "IndexHardLinkAfterARun", "index.csv", true, true, 0 }),
        CaseName());

    nlohmann::json IdentityOf(const fs::path& path)
    {
        FileNumbers numbers = NumbersOf(path);
        return nlohmann::json::array({ numbers.volume, numbers.file });
    }

    // A record crafted to list the user's own files, with the very identities they have, and
    // files of a run that links have taken the place of since: none of them goes, and the run
    // says which it left.
    TEST(CraftedRecord, RemovesNothingOfTheUsers)
    {
        TempFolder folder;
        OneMessage(folder / "box.dbx");
        const fs::path out = folder / "out";
        fs::create_directories(out / "user.attachments");
        const std::vector<std::string> users = { "user.eml", "my.mbox", "notes-index.csv", "user.attachments/doc.pdf" };
        for (const std::string& name : users) {
            WriteFile(out / name, Bytes("mine"));
        }
        WriteFile(folder / "mine.txt", Bytes("mine"));
        WriteFile(out / "mail_1.eml", Bytes("made by the run"));
        WriteFile(out / "mail_2.eml", Bytes("made by the run"));
        nlohmann::json record = { { "mailbox", (folder / "box.dbx").string() }, { "finished", "2026-01-02T03:04:05Z" },
            { "files", { "user.eml", "my.mbox", "notes-index.csv", "mail_1.eml", "mail_2.eml" } } };
        for (const nlohmann::json& name : record["files"]) {
            record["identities"][name.get<std::string>()] = IdentityOf(out / name.get<std::string>());
        }
        record["attachments"] = { { { "folder", "user.attachments" }, { "files", { "doc.pdf" } },
            { "identities", { { "doc.pdf", IdentityOf(out / "user.attachments" / "doc.pdf") } } } } };
        WriteFile(out / "vantrel-run.json", Bytes(record.dump(2)));
        // Moved away rather than removed, so that no link made now can be given their numbers.
        fs::rename(out / "mail_1.eml", folder / "made 1");
        fs::rename(out / "mail_2.eml", folder / "made 2");
        bool linked = MakeLink(folder / "mine.txt", out / "mail_1.eml");
        ASSERT_TRUE(MakeHardLink(folder / "mine.txt", out / "mail_2.eml"));

        Outcome run = RunCli(folder.Path(), { "--overwrite", "-o", "out", "box.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const std::string& name : users) {
            EXPECT_EQ(Held(out / name), "mine") << name;
        }
        EXPECT_EQ(Held(folder / "mine.txt"), "mine");
        EXPECT_EQ(Held(out / "mail_2.eml"), "mine");
        EXPECT_TRUE(!linked || fs::is_symlink(out / "mail_1.eml"));
        for (const char* name : { "out/user.eml", "out/my.mbox", "out/notes-index.csv", "out/user.attachments",
                 "out/mail_2.eml", "were not removed" }) {
            EXPECT_TRUE(Has(run.err, name)) << name << " in " << run.err;
        }
        EXPECT_TRUE(!linked || Has(run.err, "out/mail_1.eml")) << run.err;
    }

    // A record of an older version names the files of its run, but cannot tell them from files
    // put under those names since: they stay, and the run says so. What the run writes again
    // it replaces.
    TEST(OlderRecord, ItsFilesStayAndTheRunSaysSo)
    {
        TempFolder folder;
        OneMessage(folder / "box.dbx");
        const fs::path out = folder / "out";
        fs::create_directories(out);
        for (const char* name : { "mail_0.eml", "mail_1.eml", "mail_2.eml" }) {
            WriteFile(out / name, Bytes("old"));
        }
        nlohmann::json record = { { "mailbox", (folder / "box.dbx").string() }, { "finished", "2020-01-02T03:04:05Z" },
            { "files", { "mail_0.eml", "mail_1.eml", "mail_2.eml" } } };
        WriteFile(out / "vantrel-run.json", Bytes(record.dump(2)));

        Outcome run = RunCli(folder.Path(), { "--overwrite", "-o", "out", "box.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(out / "mail_0.eml"), "Subject: new\r\n\r\nnew\r\n");
        EXPECT_EQ(Held(out / "mail_1.eml"), "old");
        EXPECT_EQ(Held(out / "mail_2.eml"), "old");
        EXPECT_TRUE(Has(run.err, "out/mail_1.eml, out/mail_2.eml")) << run.err;
        EXPECT_TRUE(Has(run.err, "older version")) << run.err;
    }

    // Only files that a record lists are an earlier run's: a numbered file of the user's stays.
    TEST(NumberedFile, ThatNoRecordListsStays)
    {
        TempFolder folder;
        OneMessage(folder / "box.dbx");
        ASSERT_EQ(RunCli(folder.Path(), { "-o", "out", "box.dbx" }).exitCode, 0);
        WriteFile(folder / "out" / "mail_7.eml", Bytes("mine"));
        Outcome run = RunCli(folder.Path(), { "--overwrite", "-o", "out", "box.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Held(folder / "out" / "mail_7.eml"), "mine");
        EXPECT_EQ(folder.List(), (std::vector<std::string> { "box.dbx", "out" }));
        EXPECT_EQ(
            ListFolder(folder / "out"), (std::vector<std::string> { "mail_0.eml", "mail_7.eml", "vantrel-run.json" }));
    }

    // A file of the user's under the record's name is no record of ours, JSON or not: it is
    // never replaced, not even with --overwrite, and the run says why.
    class UsersFileUnderTheRecordsName : public ::testing::TestWithParam<std::string> { };

    TEST_P(UsersFileUnderTheRecordsName, StaysAndRefusesTheRun)
    {
        TempFolder folder;
        OneMessage(folder / "box.dbx");
        const fs::path out = folder / "out";
        fs::create_directories(out);
        WriteFile(out / "vantrel-run.json", Bytes(GetParam()));
        for (const std::vector<std::string>& overwrite : { std::vector<std::string> {}, { "--overwrite" } }) {
            std::vector<std::string> args = overwrite;
            args.insert(args.end(), { "-o", "out", "box.dbx" });
            Outcome run = RunCli(folder.Path(), args);
            EXPECT_NE(run.exitCode, 0) << run.err;
            EXPECT_TRUE(Has(run.err, "cannot be read as a record of this program")) << run.err;
            EXPECT_EQ(ReadFile(out / "vantrel-run.json"), GetParam());
            EXPECT_EQ(ListFolder(out), std::vector<std::string> { "vantrel-run.json" });
        }
    }

    INSTANTIATE_TEST_SUITE_P(Texts, UsersFileUnderTheRecordsName,
        ::testing::Values(std::string("my notes"), std::string("{\"mine\": 1}"), std::string("{\"files\": \"a\"}"),
            std::string("[]")));

} // namespace
} // namespace vantrel::testing
