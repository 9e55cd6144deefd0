// Where vantrel-cli writes without -o, how it words a folder that holds the user's numbered
// files, and its Maildir form.
#include "cli/cli_runner.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // Two messages of one chunk each, as a next offset of 0 ends a message. In the numbered form
    // they become mail_0.eml and mail_1.eml.
    MailboxBuilder TwoMessages()
    {
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "Subject: one\r\n\r\nfirst\r\n").Chunk(2000, 0, "Subject: two\r\n\r\nsecond\r\n");
        return mailbox;
    }

    bool Has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    // Messages never land loose in the current folder (from a Start menu entry, the home folder).
    TEST(NoOutputFolder, TheMessagesGoIntoAFolderNamedAfterTheMailbox)
    {
        TempFolder folder;
        TwoMessages().Save(folder / "Inbox.dbx");
        Outcome run = RunCli(folder.Path(), { "Inbox.dbx" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The exact listing shows that the only new entry is the folder, named after the mailbox
        // without its extension. The record checked below is what lets a later run recognise this
        // one.
        EXPECT_EQ(folder.List(), (std::vector<std::string> { "Inbox", "Inbox.dbx" }));
        EXPECT_EQ(ReadFile(folder / "Inbox" / "mail_1.eml"), "Subject: two\r\n\r\nsecond\r\n");
        EXPECT_TRUE(fs::exists(folder / "Inbox" / "vantrel-run.json"));
    }

    // The user's own mail_0.eml is not an earlier run's; the refusal says only what is true of it,
    // and --overwrite, asked for, replaces the name this run writes.
    TEST(UsersNumberedFile, IsRefusedAsANameThisRunWritesAndNotAsAnEarlierRun)
    {
        TempFolder folder;
        TwoMessages().Save(folder / "box.dbx");
        fs::create_directory(folder / "out");
        // The folder has a numbered file but no vantrel-run.json, which is how a user's own file
        // differs from the output of an earlier run.
        WriteFile(folder / "out" / "mail_0.eml", { 'm', 'i', 'n', 'e' });
        Outcome refused = RunCli(folder.Path(), { "-o", "out", "box.dbx" });
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(Has(refused.err, "holds files named as this run names its messages (mail_0.eml)")) << refused.err;
        EXPECT_FALSE(Has(refused.err, "earlier run")) << refused.err;
        // Checked between the two runs, because the second one replaces this very file.
        EXPECT_EQ(ReadFile(folder / "out" / "mail_0.eml"), "mine");
        Outcome replaced = RunCli(folder.Path(), { "--overwrite", "-o", "out", "box.dbx" });
        EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
        EXPECT_EQ(ReadFile(folder / "out" / "mail_0.eml"), "Subject: one\r\n\r\nfirst\r\n");
    }

    // Gives an empty list for a folder that does not exist, so a run that failed to make one shows
    // up as a plain mismatch in the comparison.
    std::vector<std::string> Listed(const fs::path& folder)
    {
        return fs::exists(folder) ? ListFolder(folder) : std::vector<std::string>();
    }

    // Where names cannot hold ':', the form is not offered, and the program says so.
    TEST(MaildirForm, IsRefusedWhereFileNamesCannotHoldAColon)
    {
        // The opposite of the condition in the next test: on any one system one of the two runs
        // and the other skips.
        if (Missing(Feature::ColonNames).empty()) {
            GTEST_SKIP() << "this system's file names hold ':'";
        }
        TempFolder folder;
        TwoMessages().Save(folder / "box.dbx");
        Outcome run = RunCli(folder.Path(), { "--format=maildir", "-o", "out", "box.dbx" });
        // Refused as a usage error, with 2 rather than 1, and before the output folder is made.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Has(run.err, "maildir is not offered on Windows")) << run.err;
        EXPECT_FALSE(fs::exists(folder / "out"));
    }

    TEST(MaildirForm, WritesCurNewAndTmpWithTheRecordAndRefusesAnEarlierRun)
    {
        if (std::string missing = Missing(Feature::ColonNames); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        TempFolder folder;
        TwoMessages().Save(folder / "box.dbx");
        Outcome run = RunCli(folder.Path(), { "--json", "--format=maildir", "-o", "out", "box.dbx" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // In this form even a single mailbox gets a folder below the one given with -o, and the
        // record lies beside the three Maildir folders, not inside them.
        EXPECT_EQ(
            Listed(folder / "out" / "box"), (std::vector<std::string> { "cur", "new", "tmp", "vantrel-run.json" }));
        std::vector<std::string> cur = Listed(folder / "out" / "box" / "cur");
        // Must stop the test on failure, since the next line reads the first entry.
        ASSERT_EQ(cur.size(), 2u);
        // In Maildir names ":2," introduces the flags; nothing after it means that the message
        // carries none.
        EXPECT_TRUE(cur[0].ends_with(".vantrel:2,")) << cur[0];
        // Maildir messages are written in tmp and then moved, so a file left here would be an
        // unfinished delivery.
        EXPECT_TRUE(Listed(folder / "out" / "box" / "tmp").empty());
        nlohmann::json record = nlohmann::json::parse(ReadFile(folder / "out" / "box" / "vantrel-run.json"));
        EXPECT_EQ(record["files"].size(), 2u);

        Outcome again = RunCli(folder.Path(), { "--format=maildir", "-o", "out", "box.dbx" });
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_TRUE(Has(again.err, "holds the files of an earlier run; --overwrite replaces them")) << again.err;
        Outcome replaced = RunCli(folder.Path(), { "--format=maildir", "--overwrite", "-o", "out", "box.dbx" });
        EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
        // Each delivery makes new names. Had the earlier messages stayed there would be 4 files,
        // and had nothing been delivered the names would match the first list.
        std::vector<std::string> now = Listed(folder / "out" / "box" / "cur");
        EXPECT_EQ(now.size(), 2u);
        EXPECT_NE(now, cur) << "the earlier run's messages were removed, the new ones delivered";
    }

    TEST(MaildirForm, MaildirPlusIsForTheMaildirFormOnly)
    {
        TempFolder folder;
        TwoMessages().Save(folder / "box.dbx");
        // The option is given without --format=maildir; the error has to name the missing format
        // so that the user can add it.
        Outcome run = RunCli(folder.Path(), { "--maildir-plus", "-o", "out", "box.dbx" });
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Has(run.err, "--format=maildir")) << run.err;
        EXPECT_FALSE(fs::exists(folder / "out"));
    }

    // A .pst of the user's is never taken for ours: the run writes the next free name, whose
    // record lets a later run refuse it, and --overwrite replace it.
    TEST(PstForm, WritesTheNextFreeNameBesideTheUsersPstAndRefusesAnEarlierRun)
    {
        TempFolder folder;
        TwoMessages().Save(folder / "box.dbx");
        fs::create_directory(folder / "out");
        // Stands under the very name the run would pick for box.dbx, without a record that claims
        // it.
        WriteFile(folder / "out" / "box.pst", { 'm', 'i', 'n', 'e' });
        Outcome run = RunCli(folder.Path(), { "--json", "--format=pst", "-o", "out", "box.dbx" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The run steps aside to box_2.pst instead of refusing, unlike the numbered form, which
        // turns down a folder where its names are taken.
        EXPECT_EQ(Listed(folder / "out"), (std::vector<std::string> { "box.pst", "box_2.pst", "vantrel-run.json" }));
        EXPECT_EQ(ReadFile(folder / "out" / "box.pst"), "mine");
        nlohmann::json document = nlohmann::json::parse(run.out);
        // Only the end is compared, so the folder part of the path may be written in any way.
        EXPECT_TRUE(document["mailboxes"][0]["file"].get<std::string>().ends_with("box_2.pst")) << run.out;
        EXPECT_EQ(document["mailboxes"][0]["recovered"], 2);

        // The record now names an earlier run, so the program refuses instead of moving on to a
        // box_3.pst.
        Outcome again = RunCli(folder.Path(), { "--format=pst", "-o", "out", "box.dbx" });
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_TRUE(Has(again.err, "holds the files of an earlier run; --overwrite replaces them")) << again.err;
        // Read before the overwriting run, as the last check needs the old bytes to show that the
        // file was really written anew.
        std::string before = ReadFile(folder / "out" / "box_2.pst");
        Outcome replaced = RunCli(folder.Path(), { "--format=pst", "--overwrite", "-o", "out", "box.dbx" });
        EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
        // The same three names as before: --overwrite reuses the earlier run's box_2.pst and still
        // leaves the user's box.pst alone.
        EXPECT_EQ(Listed(folder / "out"), (std::vector<std::string> { "box.pst", "box_2.pst", "vantrel-run.json" }));
        EXPECT_EQ(ReadFile(folder / "out" / "box.pst"), "mine");
        EXPECT_NE(ReadFile(folder / "out" / "box_2.pst"), before) << "a new store identifier in the new file";
    }

    TEST(PstForm, KeepsAttachmentsInsideTheFileAndHasNoIndex)
    {
        TempFolder folder;
        TwoMessages().Save(folder / "box.dbx");
        // Each option is tried alone, so that either is enough for the refusal; the shared message
        // names both. The folder check after the loop covers both runs.
        for (const char* option : { "--attachments", "--index" }) {
            Outcome run = RunCli(folder.Path(), { "--format=pst", option, "-o", "out", "box.dbx" });
            EXPECT_EQ(run.exitCode, 2) << option;
            EXPECT_TRUE(Has(run.err, "not with --attachments, --index or --carve")) << run.err;
        }
        EXPECT_FALSE(fs::exists(folder / "out"));
    }

} // namespace
} // namespace vantrel::testing
