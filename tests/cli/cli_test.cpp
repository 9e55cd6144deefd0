// vantrel-cli as a user runs it: its texts, its exit codes, and what it writes.
#include "cli/cli_runner.h"
#include "support/case_name.h"
#include "support/held_file.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // Two whole messages and one that breaks after its first chunk.
    MailboxBuilder ThreeMessages()
    {
        // Four chunks form three messages: mail_0 spans 1000 and 2000, mail_1 points on to 31,000,
        // where no chunk is written, and mail_2 ends with a next offset of 0. Tests that use this
        // mailbox expect 4 chunks, 3 heads, 2 recovered and 1 incomplete.
        MailboxBuilder mailbox;
        mailbox.Chain({ 1000, 2000 }, MessageText(700, 1)).Chunk(3000, 31'000, "broken").Chunk(4000, 0, "short");
        return mailbox;
    }

    // GoogleTest builds a new fixture for each test, so every TEST_F starts with a temporary
    // folder of its own and may reuse names such as box.dbx.
    class CliTest : public ::testing::Test {
    protected:
        TempFolder folder_;
    };

    TEST_F(CliTest, PrintsTheWindowsLinesAndWritesTheMessages)
    {
        ThreeMessages().Save(folder_ / "box.dbx");
        Outcome run = RunCli(folder_.Path(), { "-o", "out/of/sight", "box.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(fs::exists(folder_ / "out" / "of" / "sight" / "mail_2.eml"))
            << "the folder and its parents are made";

        // Clears away the nested folders, so that the second run has to make its output folder
        // again and its text can be compared on its own.
        fs::remove_all(folder_ / "out");
        run = RunCli(folder_.Path(), { "-o", "out", "box.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Compared byte for byte, spelling included. The success line counts whole messages only,
        // 2 of 3, yet the broken one is still written with the text it has, and the last line
        // names it.
        EXPECT_EQ(run.out,
            "Scanning box.dbx ...\n"
            "Sorting 4 items...\n"
            "Analizing 4 items...\n"
            "Recovering 3 messages...\n"
            "2 messages from 3 has been successfully recovered.\n"
            "Incomplete: mail_1.eml\n");
        EXPECT_EQ(ReadFile(folder_ / "out" / "mail_0.eml"), MessageText(700, 1));
        EXPECT_EQ(ReadFile(folder_ / "out" / "mail_1.eml"), "broken");
        EXPECT_EQ(ReadFile(folder_ / "out" / "mail_2.eml"), "short");
        EXPECT_EQ(run.err, "") << "no progress bar when standard error is no terminal";
    }

    TEST_F(CliTest, NamesTheFirstTwentyIncompleteMessagesAndCountsTheRest)
    {
        MailboxBuilder mailbox(60'000);
        for (size_t i = 0; i < 25; ++i) {
            // The 25 chunks lie at 1000 to 25,000 and all point to 59,000, where no chunk is
            // written, so each is the head of an incomplete message.
            mailbox.Chunk(1000 + i * 1000, 59'000, "x");
        }
        mailbox.Save(folder_ / "box.dbx");
        Outcome run = RunCli(folder_.Path(), { "box.dbx" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string names;
        for (int i = 0; i < 20; ++i) {
            // The first name follows the colon after a space, the others after a comma, giving "
            // mail_0.eml, mail_1.eml" and so on to mail_19.eml. The 5 left of the 25 are only
            // counted.
            names += (i == 0 ? " mail_" : ", mail_") + std::to_string(i) + ".eml";
        }
        // The line breaks at both ends pin the whole line, so a twenty-first name or a different
        // count would not match.
        EXPECT_NE(run.out.find("\nIncomplete:" + names + " and 5 more\n"), std::string::npos) << run.out;
    }

    TEST_F(CliTest, DryRunCountsAndWritesNothing)
    {
        ThreeMessages().Save(folder_ / "box.dbx");
        Outcome run = RunCli(folder_.Path(), { "--dry-run", "box.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out,
            "Scanning box.dbx ...\nSorting 4 items...\nAnalizing 4 items...\n"
            "3 messages found; nothing written (dry run).\n");
        // The exact listing rules out a run record as well as messages and an output folder.
        EXPECT_EQ(folder_.List(), std::vector<std::string> { "box.dbx" });
    }

    // A count of one takes the word in the singular; the described phase lines stay as they are.
    TEST_F(CliTest, OneMessageIsCountedInTheSingular)
    {
        MailboxBuilder mailbox;
        mailbox.Chain({ 1000 }, MessageText(300, 1));
        mailbox.Save(folder_ / "box.dbx");
        Outcome run = RunCli(folder_.Path(), { "--dry-run", "box.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out,
            "Scanning box.dbx ...\nSorting 1 items...\nAnalizing 1 items...\n"
            "1 message found; nothing written (dry run).\n");
    }

    TEST_F(CliTest, JsonGivesOneDocumentWithAnObjectPerMailbox)
    {
        // One mailbox with a broken message, one with no message and one that is no mailbox at
        // all: each must still get its object, in the order of the arguments.
        ThreeMessages().Save(folder_ / "a.dbx");
        MailboxBuilder().Save(folder_ / "b.dbx");
        WriteFile(folder_ / "c.dbx", { 'n', 'o', 'p', 'e' });
        Outcome run = RunCli(folder_.Path(), { "--json", "-o", ".", "a.dbx", "b.dbx", "c.dbx" });
        // The unreadable c.dbx alone decides this; an incomplete message or an empty mailbox
        // leaves the exit code at 0, as other tests here show.
        EXPECT_EQ(run.exitCode, 1);
        // parse throws on anything before or after the document, so this also proves that no phase
        // lines are mixed into standard output.
        nlohmann::json document = nlohmann::json::parse(run.out);
        std::vector<nlohmann::json> objects = document["mailboxes"];
        ASSERT_EQ(objects.size(), 3u) << run.out;
        // With several mailboxes, -o names the parent and each mailbox gets a folder below it,
        // here under the current folder.
        EXPECT_EQ(objects[0]["folder"], "./a");
        EXPECT_EQ(objects[0]["failed"], nlohmann::json::array());
        EXPECT_EQ(objects[0]["path"], "a.dbx");
        EXPECT_EQ(objects[0]["chunks"], 4);
        EXPECT_EQ(objects[0]["heads"], 3);
        EXPECT_EQ(objects[0]["recovered"], 2);
        EXPECT_EQ(objects[0]["incomplete"], nlohmann::json::array({ "mail_1.eml" }));
        EXPECT_EQ(objects[0]["tablesFull"], false);
        EXPECT_EQ(objects[1]["heads"], 0);
        EXPECT_NE(objects[2]["error"].get<std::string>().find("not a mailbox file"), std::string::npos);
    }

    TEST_F(CliTest, SeveralMailboxesGetAFolderEachAndABadOneStopsNoOther)
    {
        MailboxBuilder first;
        first.Chunk(1000, 0, "from the first");
        first.Save(folder_ / "first.dbx");
        MailboxBuilder second;
        second.Chunk(1000, 0, "from the second");
        fs::create_directory(folder_ / "other");
        second.Save(folder_ / "other" / "first.dbx"); // same name, other folder
        // The missing mailbox stands in the middle, so the third one shows that the run goes on
        // after a failure. Both good mailboxes would take the folder "first"; the later one gets
        // "first_2", and the exit code still reports the failure.
        Outcome run = RunCli(folder_.Path(), { "first.dbx", "missing.dbx", "other/first.dbx" });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(ReadFile(folder_ / "first" / "mail_0.eml"), "from the first");
        EXPECT_EQ(ReadFile(folder_ / "first_2" / "mail_0.eml"), "from the second");
        EXPECT_FALSE(fs::exists(folder_ / "missing"));
        EXPECT_NE(run.err.find("missing.dbx: no such file"), std::string::npos) << run.err;
    }

    TEST_F(CliTest, AMailboxTooShortToScanIsAnEmptyRun)
    {
        // Eight bytes are enough here to be taken for a mailbox but too few to scan. That is a
        // success with nothing found, unlike an empty file, which CliRefuses expects to be turned
        // away.
        WriteFile(folder_ / "short.dbx", { 0xCF, 0xAD, 0x12, 0xFE, 0, 0, 0, 0 });
        Outcome run = RunCli(folder_.Path(), { "short.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("0 messages from 0 has been successfully recovered.\n"), std::string::npos);
    }

    // One form of the command line for a mailbox without messages. The arguments leave out the
    // mailbox, which the test appends after them.
    struct EmptyCase {
        const char* name;
        bool tooShort; // shorter than a scan needs, else a whole mailbox that holds no message
        std::vector<std::string> arguments;
        const char* folder; // the output folder the run would make
    };

    class CliEmptyMailbox : public ::testing::TestWithParam<EmptyCase> { };

    // A mailbox that yields no message leaves no output folder and no record, whatever the form.
    TEST_P(CliEmptyMailbox, LeavesNoFolder)
    {
        TempFolder folder;
        if (GetParam().tooShort) {
            WriteFile(folder / "box.dbx", { 0xCF, 0xAD, 0x12, 0xFE, 0, 0, 0, 0 });
        } else {
            MailboxBuilder().Save(folder / "box.dbx");
        }
        // A copy, because GetParam returns a const reference and the mailbox name still has to be
        // added.
        std::vector<std::string> arguments = GetParam().arguments;
        arguments.push_back("box.dbx");
        Outcome run = RunCli(folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("0 messages from 0 has been successfully recovered.\n"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(folder / GetParam().folder));
        // Goes further than the check above: a record or an index left loose beside the mailbox
        // would show up here too.
        EXPECT_EQ(folder.List(), std::vector<std::string> { "box.dbx" });
    }

    // Without -o the folder would be "box", after the mailbox; with -o it is the one named. The
    // index and mbox forms are here because each could write a file of its own even when there is
    // no message.
    INSTANTIATE_TEST_SUITE_P(Forms, CliEmptyMailbox,
        ::testing::Values(EmptyCase { "TooShort", true, {}, "box" }, EmptyCase { "NoMessage", false, {}, "box" },
            EmptyCase { "NoMessageIntoAFolder", false, { "-o", "out" }, "out" },
            EmptyCase { "NoMessageWithAnIndex", false, { "--index", "-o", "out" }, "out" },
            EmptyCase { "NoMessageAsMbox", false, { "--format=mbox", "-o", "out" }, "out" }),
        CaseName());

    // One refusal: prepare sets up the folder, the arguments are the whole command line, and error
    // is a part of the expected standard error. As prepare is a plain function pointer, the
    // lambdas given for it cannot capture anything. A case that leaves out needs runs on every
    // system.
    struct RefusedCase {
        const char* name;
        void (*prepare)(const fs::path& folder);
        std::vector<std::string> arguments;
        std::string error;
        Feature needs = Feature::None;
    };

    class CliRefuses : public ::testing::TestWithParam<RefusedCase> { };

    // Each refusal names the file and the reason, exits with 1, and writes nothing.
    TEST_P(CliRefuses, SaysWhyAndWritesNothing)
    {
        if (std::string missing = Missing(GetParam().needs); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        TempFolder folder;
        GetParam().prepare(folder.Path());
        // Taken after prepare, so the later comparison shows only what the run itself changed.
        std::vector<std::string> before = folder.List();
        Outcome run = RunCli(folder.Path(), GetParam().arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
        // Not even the "Scanning" line may appear: the refusal comes before the first phase is
        // announced.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folder.List(), before);
    }

    // The 40,000 bytes in NotAMailbox make that file long enough that its content, not its length,
    // is the reason for the refusal. EmptyFile covers the other end, where there is nothing to
    // recognise.
    INSTANTIATE_TEST_SUITE_P(BadInput, CliRefuses,
        ::testing::Values(RefusedCase { "MissingFile", [](const fs::path&) {}, { "box.dbx" }, "box.dbx: no such file" },
            RefusedCase { "Folder", [](const fs::path& f) { fs::create_directory(f / "box.dbx"); }, { "box.dbx" },
                "box.dbx: is a folder, not a file" },
            RefusedCase { "NotAMailbox",
                [](const fs::path& f) { WriteFile(f / "box.dbx", std::vector<unsigned char>(40'000, 'x')); },
                { "box.dbx" }, "box.dbx: not a mailbox file" },
            RefusedCase { "EmptyFile", [](const fs::path& f) { WriteFile(f / "box.dbx", {}); }, { "box.dbx" },
                "box.dbx: not a mailbox file" },
            RefusedCase { "OutputFolderNotWritable",
                [](const fs::path& f) {
                    // The mailbox itself is good and holds a message, so only the locked folder
                    // can cause the refusal.
                    MailboxBuilder().Chunk(1000, 0, "x").Save(f / "box.dbx");
                    fs::create_directory(f / "locked");
                    LockFolder(f / "locked");
                },
                { "-o", "locked", "box.dbx" }, "locked: folder is not writable", Feature::LockedFolder }),
        CaseName());

    // With --json, standard output holds the document whatever happens: a script reads the error there.
    // A mailbox's folder is its own: refused for the mailbox, before its run begins; the carve's is
    // the call's.
    TEST_F(CliTest, AnUnusableOutputFolderIsInTheJsonDocument)
    {
        MailboxBuilder().Chunk(1000, 0, "x").Save(folder_ / "box.dbx");
        // A plain file stands where the output folder should go; the last check of the test makes
        // sure it was neither replaced nor changed.
        WriteFile(folder_ / "taken", { 'x' });
        Outcome run = RunCli(folder_.Path(), { "--json", "-o", "taken", "box.dbx" });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("vantrel-cli: box.dbx: output folder taken: not a folder\n"), std::string::npos)
            << run.err;
        nlohmann::json document = nlohmann::json::parse(run.out);
        ASSERT_EQ(document["mailboxes"].size(), 1u);
        EXPECT_EQ(document["mailboxes"][0]["error"], "output folder taken: not a folder");
        Outcome carve = RunCli(folder_.Path(), { "--carve", "--json", "-o", "taken", "box.dbx" });
        EXPECT_EQ(carve.exitCode, 1);
        EXPECT_NE(carve.err.find("vantrel-cli: output folder taken: not a folder\n"), std::string::npos) << carve.err;
        // The whole document is compared: a carve has no mailbox object to carry the error, so it
        // stands at the top level beside an empty list of images.
        EXPECT_EQ(nlohmann::json::parse(carve.out),
            (nlohmann::json {
                { "images", nlohmann::json::array() }, { "error", "output folder taken: not a folder" } }));
        EXPECT_EQ(ReadFile(folder_ / "taken"), "x");
    }

    TEST_F(CliTest, AMailboxHeldByAnotherProgramIsRefused)
    {
        MailboxBuilder().Chunk(1000, 0, "x").Save(folder_ / "box.dbx");
        // Declared outside the block, so that the result outlives the holder, which lets go of the
        // mailbox before the checks.
        Outcome run;
        {
            HeldFile holder(folder_ / "box.dbx");
            // If the file were not really held, the run would succeed and the failure below would
            // point at the wrong cause.
            ASSERT_TRUE(holder.Held());
            run = RunCli(folder_.Path(), { "box.dbx" });
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("box.dbx: in use by another program"), std::string::npos) << run.err;
        EXPECT_EQ(folder_.List(), std::vector<std::string> { "box.dbx" });
    }

    TEST_F(CliTest, UsageErrorsExitWithTwoAndHelpNamesTheExitCodes)
    {
        // Exit code 2 is for a command line that cannot be understood; a mailbox or folder that
        // cannot be used gives 1.
        EXPECT_EQ(RunCli(folder_.Path(), {}).exitCode, 2);
        EXPECT_EQ(RunCli(folder_.Path(), { "--no-such-option", "box.dbx" }).exitCode, 2);
        Outcome help = RunCli(folder_.Path(), { "--help" });
        EXPECT_EQ(help.exitCode, 0);
        // The line break and spaces before --times and --no-times pin each to the start of its own
        // help line; a bare "times" would be found in either.
        for (const char* word : { "--output", "--quiet", "--no-progress", "--dry-run", "--json", "--overwrite",
                 "--force", "Exit codes", "  2  ", "130", "\n  --times ", "\n  --no-times " }) {
            EXPECT_NE(help.out.find(word), std::string::npos) << word;
        }
        EXPECT_EQ(help.out.find("{false}"), std::string::npos) << "CLI11's notation for a negated flag";
    }

    // The help names the temporary folder as this system picks it.
    TEST_F(CliTest, HelpNamesTheSystemsTemporaryFolder)
    {
        Outcome help = RunCli(folder_.Path(), { "--help" });
        ASSERT_EQ(help.exitCode, 0);
        bool tmpdir = Missing(Feature::TmpdirVariable).empty();
        std::string rule
            = tmpdir ? "(TMPDIR, else /tmp)" : "(TMP, else TEMP, else USERPROFILE, else the Windows folder)";
        // The rule must be the one for this system, and the next check looks for a variable that
        // belongs only to the other rule, so help text listing both would fail.
        EXPECT_NE(help.out.find("temporary folder " + rule), std::string::npos) << help.out;
        EXPECT_EQ(help.out.find(tmpdir ? "USERPROFILE" : "TMPDIR"), std::string::npos) << help.out;
    }

    // The version is the project's own, whatever else the command line holds.
    TEST_F(CliTest, VersionIsPrintedAlone)
    {
        Outcome version = RunCli(folder_.Path(), { "--version" });
        EXPECT_EQ(version.exitCode, 0);
        // Both sides take the number from the build, so a new version needs no change here; the
        // equality rules out any further line.
        EXPECT_EQ(version.out, std::string("vantrel-cli ") + VANTREL_VERSION + "\n");
        EXPECT_TRUE(version.err.empty()) << version.err;
    }

} // namespace
} // namespace vantrel::testing
