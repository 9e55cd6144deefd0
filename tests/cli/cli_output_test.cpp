// vantrel-cli's output forms: folders as input, mbox, named and dated files, the index, and
// the run's record of all of them, which --overwrite clears.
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

    // The mail below says 14:30 at +0200, which is this same moment. Names, index and file times
    // are all expected in UTC.
    constexpr int64_t kMay14 = 1052915400; // Wed, 14 May 2003 12:30:00 +0000

    // A dated message, an undated one, and one whose chain breaks.
    MailboxBuilder Mail(const std::string& tag)
    {
        // The tag goes into the subjects, so the output shows which mailbox a file came from. The
        // third message points to 31,000, where no chunk was put, and its chain breaks after
        // "half".
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "Date: Wed, 14 May 2003 14:30:00 +0200\r\nSubject: Re: " + tag + "\r\n\r\nbody\r\n")
            .Chunk(2000, 0, "Subject: " + tag + ", undated\r\n\r\nbody\r\n")
            .Chunk(3000, 31'000, "Subject: broken\r\n\r\nhalf");
        return mailbox;
    }

    // Every file below `folder`, as relative paths, sorted.
    int64_t ModifiedTime(const fs::path& path)
    {
        // In seconds on the same scale as kMay14, so the two can be compared directly.
        return ModifiedSeconds(path);
    }

    // Options and the files they must lead to, as paths relative to the output folder. Both the
    // folder tests and the overwrite tests use it.
    struct LayoutCase {
        std::string name;
        std::vector<std::string> options;
        std::set<std::string> files;
    };

    // Has GoogleTest print the case's name on a failure in place of the struct's bytes.
    void PrintTo(const LayoutCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class FolderInput : public ::testing::TestWithParam<LayoutCase> { };

    // A mail client's folder: mailboxes in any case of .dbx, store files that hold no messages,
    // and a sub-folder, which only --recursive enters.
    TEST_P(FolderInput, RecoversEveryMailboxIntoItsOwnPlace)
    {
        TempFolder folder;
        fs::create_directories(folder / "OE" / "sub");
        Mail("in").Save(folder / "OE" / "Inbox.dbx");
        Mail("sent").Save(folder / "OE" / "Sent.DBX");
        // These two hold real messages here, like the others. That they are skipped therefore
        // rests on their names and not on their content.
        Mail("store").Save(folder / "OE" / "Folders.dbx");
        Mail("store").Save(folder / "OE" / "offline.dbx");
        Mail("old").Save(folder / "OE" / "sub" / "Deleted.dbx");
        std::vector<std::string> arguments = GetParam().options;
        // The options come first and the input folder last.
        arguments.insert(arguments.end(), { "-o", "out", "OE" });
        Outcome run = RunCli(folder.Path(), arguments);
        // Skipped store files do not count as a failure, but the output names them.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(FilesUnder(folder / "out"), GetParam().files);
        EXPECT_NE(run.out.find("Skipped OE/Folders.dbx"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Skipped OE/offline.dbx"), std::string::npos) << run.out;
    }

    // Numbered files of two mailboxes would collide, so each mailbox gets a folder and a record of
    // its own. Mbox files carry the mailbox's name and share one folder and record. With
    // --recursive the sub-folder is repeated in the output and has its own record; without it,
    // Deleted.dbx appears nowhere.
    INSTANTIATE_TEST_SUITE_P(Layouts, FolderInput,
        ::testing::Values(LayoutCase { "EmlFolders", {},
                              { "Inbox/mail_0.eml", "Inbox/mail_1.eml", "Inbox/mail_2.eml", "Inbox/vantrel-run.json",
                                  "Sent/mail_0.eml", "Sent/mail_1.eml", "Sent/mail_2.eml", "Sent/vantrel-run.json" } },
            LayoutCase { "MboxSideBySide", { "--format=mbox", "--index" },
                { "Inbox.mbox", "Inbox.index.csv", "Sent.mbox", "Sent.index.csv", "vantrel-run.json" } },
            LayoutCase { "RecursiveKeepsTheLayout", { "--format=mbox", "--recursive" },
                { "Inbox.mbox", "Sent.mbox", "vantrel-run.json", "sub/Deleted.mbox", "sub/vantrel-run.json" } }),
        CaseName());

    TEST(FolderInputs, WithoutAnyMailboxFail)
    {
        TempFolder folder;
        fs::create_directories(folder / "empty");
        // A folder in which nothing is found is an error, not a run that recovered zero messages.
        Outcome run = RunCli(folder.Path(), { "-o", "out", "empty" });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("holds no mailbox file"), std::string::npos) << run.err;
    }

    TEST(NamedOutput, DatesEachFileByItsHeaderUnlessAskedNotTo)
    {
        TempFolder folder;
        Mail("notes").Save(folder / "box.dbx");
        Outcome run = RunCli(folder.Path(), { "--names=date-subject", "-o", "dated", "box.dbx" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The colon of "Re: notes" is not in the file name. The broken message is saved as well
        // and counts as undated.
        EXPECT_EQ(FilesUnder(folder / "dated"),
            (std::set<std::string> { "2003-05-14 1230 - Re notes.eml", "undated - broken.eml",
                "undated - notes, undated.eml", "vantrel-run.json" }));
        EXPECT_EQ(ModifiedTime(folder / "dated" / "2003-05-14 1230 - Re notes.eml"), kMay14);
        // A message without a date keeps the time of writing. Twenty years of 365 days past the
        // mail's date is May 2023, which the clock of the machine must have passed.
        EXPECT_GT(ModifiedTime(folder / "dated" / "undated - broken.eml"), kMay14 + 86'400 * 365 * 20);
        // The first message does have a Date header, so a recent time on its file shows that
        // --no-times took effect.
        ASSERT_EQ(RunCli(folder.Path(), { "--no-times", "-o", "plain", "box.dbx" }).exitCode, 0);
        EXPECT_GT(ModifiedTime(folder / "plain" / "mail_0.eml"), kMay14 + 86'400 * 365 * 20);
    }

    TEST(Index, RowsGoToTheFileAndTheJsonDocument)
    {
        TempFolder folder;
        // A comma and quotes in the subject put the quoting of the CSV to the test.
        Mail("a, \"quoted\"").Save(folder / "box.dbx");
        Outcome run = RunCli(folder.Path(), { "--json", "--index", "--format=mbox", "-o", "out", "box.dbx" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        nlohmann::json report = nlohmann::json::parse(run.out)["mailboxes"][0];
        ASSERT_EQ(report["index"].size(), 3u);
        EXPECT_EQ(report["index"][0]["date"], "2003-05-14T12:30:00Z");
        EXPECT_EQ(report["index"][2]["outcome"], "chain broken");
        // Messages inside an mbox have no file of their own and are named by their position,
        // counted from 1.
        EXPECT_EQ(report["incomplete"], nlohmann::json::array({ "box.mbox, message 3" }));
        // Quotes inside a field are doubled. The literal is split after the byte order mark
        // because the f of "file" is a hex digit and would be read as part of the \xBF escape. The
        // sizes are those of the messages' texts, such as 15 + 4 + 4 = 23 for the broken one.
        EXPECT_EQ(ReadFile(folder / "out" / "box.index.csv"),
            "\xEF\xBB\xBF"
            "file,date,from,subject,message_id,bytes,outcome\r\n"
            "\"box.mbox, message 1\",2003-05-14T12:30:00Z,,\"Re: a, \"\"quoted\"\"\",,73,complete\r\n"
            "\"box.mbox, message 2\",,,\"a, \"\"quoted\"\", undated\",,39,complete\r\n"
            "\"box.mbox, message 3\",,,broken,,23,chain broken\r\n");
    }

    // The file is for spreadsheets, which would run a formula; the JSON keeps what the header says.
    TEST(Index, CellsAreNeutralisedInTheFileAndExactInTheJson)
    {
        TempFolder folder;
        MailboxBuilder mailbox;
        // The four cells start with @, =, - and +, each of which can make a spreadsheet take a
        // cell for a formula. Two of them also hold a control character, ESC and DEL.
        mailbox.Chunk(1000, 0, "From: @evil\r\nSubject: =cmd|' /C calc'!A0\x1b[2J\r\n\r\nbody\r\n")
            .Chunk(2000, 0, "From: -2+3\r\nSubject: +SUM(A1)\x7f\r\n\r\nbody\r\n");
        mailbox.Save(folder / "box.dbx");
        Outcome run = RunCli(folder.Path(), { "--json", "--index", "-o", "out", "box.dbx" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        nlohmann::json rows = nlohmann::json::parse(run.out)["mailboxes"][0]["index"];
        ASSERT_EQ(rows.size(), 2u);
        // In JSON the values come back unchanged, control characters included.
        EXPECT_EQ(rows[0]["from"], "@evil");
        EXPECT_EQ(rows[0]["subject"], "=cmd|' /C calc'!A0\x1b[2J");
        EXPECT_EQ(rows[1]["subject"], "+SUM(A1)\x7f");
        std::string csv = ReadFile(folder / "out" / "index.csv");
        EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF") << "a spreadsheet reads it as UTF-8";
        // An apostrophe in front turns the cell into text. The ESC is dropped, which leaves "[2J"
        // as harmless characters.
        EXPECT_NE(csv.find(",'@evil,'=cmd|' /C calc'!A0[2J,"), std::string::npos) << csv;
        EXPECT_NE(csv.find(",'-2+3,'+SUM(A1),"), std::string::npos) << csv;
    }

    class Overwrite : public ::testing::TestWithParam<LayoutCase> { };

    // The record lists every file of the run; --overwrite removes those and nothing else.
    TEST_P(Overwrite, RemovesTheFilesTheRecordListsAndNoOthers)
    {
        TempFolder folder;
        Mail("first").Save(folder / "first.dbx");
        Mail("second").Save(folder / "second.dbx");
        std::vector<std::string> arguments = GetParam().options;
        arguments.insert(arguments.end(), { "-o", "out", "first.dbx" });
        ASSERT_EQ(RunCli(folder.Path(), arguments).exitCode, 0);
        std::set<std::string> firstRun = FilesUnder(folder / "out");
        nlohmann::json manifest = nlohmann::json::parse(ReadFile(folder / "out" / "vantrel-run.json"));
        // The record lists every file but itself, hence the one added.
        EXPECT_EQ(manifest["files"].size() + 1, firstRun.size()) << manifest.dump();
        // Put there after the first run, so its record does not know the file, though the name
        // ends like a message's.
        WriteFile(folder / "out" / "mine.eml", { 'm' });

        // The input is the last argument, which lets the second mailbox take its place while the
        // options stay the same.
        arguments.back() = "second.dbx";
        EXPECT_EQ(RunCli(folder.Path(), arguments).exitCode, 1) << "refused without --overwrite";
        arguments.insert(arguments.begin(), "--overwrite");
        Outcome run = RunCli(folder.Path(), arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::set<std::string> files = GetParam().files;
        files.insert("mine.eml");
        // Files named after "first" would show up here had they not been removed; the second run
        // does not write over them, since its names differ.
        EXPECT_EQ(FilesUnder(folder / "out"), files);
    }

    // Both forms put the mailbox's tag or name into file names, so the two runs leave different
    // files. The index and the record of the first form have the same names in both runs and are
    // replaced.
    INSTANTIATE_TEST_SUITE_P(Forms, Overwrite,
        ::testing::Values(LayoutCase { "NamedWithIndex", { "--names=date-subject", "--index" },
                              { "2003-05-14 1230 - Re second.eml", "undated - broken.eml",
                                  "undated - second, undated.eml", "index.csv", "vantrel-run.json" } },
            LayoutCase { "MboxWithIndex", { "--format=mbox", "--index" },
                { "second.mbox", "second.index.csv", "vantrel-run.json" } }),
        CaseName());

} // namespace
} // namespace vantrel::testing
