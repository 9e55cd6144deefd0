/*
 * Saves messages from an opened mailbox into a file system held in memory and checks which files
 * appear, under which names and with which bytes. Each test starts from an Inbox.dbx of three
 * messages that has been read to its end, so faults and occupied names set in a test body affect
 * the saving and not the reading. The tests then call SaveMessages, SaveNewFile or
 * WriteTemporaryMessage and look the results up by path. Messages are chosen by their zero-based
 * place in the mailbox, and the record of a save, vantrel-run.json, stands beside the files it
 * lists.
 */
#include "support/case_name.h"
#include "viewer_driver.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // The sizes matter to the full-disk tests: the messages take 118, 119 and 120 bytes, so each
    // fits in one chunk of the mailbox.
    std::vector<std::string> Messages()
    {
        return {
            Message("Ann <ann@example.org>", "First", "Wed, 14 May 2003 12:30:00 +0000", "one\r\n"),
            Message("Ann <ann@example.org>", "Second", "Thu, 15 May 2003 12:30:00 +0000", "two\r\n"),
            Message("Ann <ann@example.org>", "Third", "Fri, 16 May 2003 12:30:00 +0000", "three\r\n"),
        };
    }

    // A file that is not there becomes a text no message equals, so a comparison fails with a
    // readable value instead of following a null pointer.
    std::string Text(const std::vector<unsigned char>* bytes)
    {
        return bytes == nullptr ? "(missing)" : std::string(bytes->begin(), bytes->end());
    }

    // The driver is declared after the files it uses and so is destroyed before them; `model`
    // refers into the driver and must follow it.
    struct ViewerSavingTest : ::testing::Test {
        MemoryFiles files;
        ViewerDriver driver { files };
        ViewerModel& model = driver.model;

        // A failed ASSERT in SetUp keeps the test body from running, so every test can count on
        // three rows and a model at rest.
        void SetUp() override
        {
            files.AddFile("Inbox.dbx", MailboxOf(Messages()));
            ASSERT_TRUE(model.Open("Inbox.dbx"));
            driver.Settle();
            ASSERT_EQ(model.ShownCount(), 3u);
        }
    };

    TEST_F(ViewerSavingTest, NumberedNamesKeepTheMessagesPlaceInTheMailbox)
    {
        // The choice is given out of order and with a gap. Names follow the place in the mailbox,
        // not in the choice: message 2 becomes mail_2.eml though it is named first, and no
        // mail_1.eml is made.
        SaveOutcome outcome = model.SaveMessages({ 2, 0 }, SaveChoice { "out", OutputFormat::Eml, NameStyle::Number });
        EXPECT_TRUE(outcome.ok) << outcome.text;
        EXPECT_EQ(outcome.saved, 2u);
        EXPECT_EQ(outcome.text, "2 messages saved");
        EXPECT_EQ(Text(files.Find("out/mail_0.eml")), Messages()[0]);
        EXPECT_EQ(Text(files.Find("out/mail_2.eml")), Messages()[2]);
        EXPECT_EQ(files.Find("out/mail_1.eml"), nullptr);
        std::string record = Text(files.Find("out/vantrel-run.json"));
        EXPECT_NE(record.find("mail_0.eml"), std::string::npos) << record;
        EXPECT_NE(record.find("mail_2.eml"), std::string::npos) << record;
    }

    TEST_F(ViewerSavingTest, AFileOfTheUsersIsNeverReplaced)
    {
        files.AddFile("out/mail_1.eml", { 'm', 'i', 'n', 'e' });
        // Only the name in conflict changes: message 0 keeps its plain name, while message 1 gets
        // " (2)" before the extension. Both count as saved, and the outcome is still ok.
        SaveOutcome outcome = model.SaveMessages({ 0, 1 }, SaveChoice { "out", OutputFormat::Eml, NameStyle::Number });
        EXPECT_TRUE(outcome.ok) << outcome.text;
        EXPECT_EQ(outcome.saved, 2u);
        EXPECT_EQ(Text(files.Find("out/mail_1.eml")), "mine");
        EXPECT_EQ(Text(files.Find("out/mail_1 (2).eml")), Messages()[1]);
        EXPECT_EQ(Text(files.Find("out/mail_0.eml")), Messages()[0]);

        // A date-subject name moves on to a free one instead.
        files.AddFile("out2/2003-05-15 1230 - Second.eml", { 'm', 'i', 'n', 'e' });
        outcome = model.SaveMessages({ 1 }, SaveChoice { "out2", OutputFormat::Eml, NameStyle::DateSubject });
        EXPECT_TRUE(outcome.ok) << outcome.text;
        EXPECT_EQ(Text(files.Find("out2/2003-05-15 1230 - Second.eml")), "mine");
        EXPECT_EQ(Text(files.Find("out2/2003-05-15 1230 - Second (2).eml")), Messages()[1]);
    }

    TEST_F(ViewerSavingTest, OneMboxHoldsTheChosenMessages)
    {
        SaveOutcome outcome
            = model.SaveMessages({ 0, 1, 2 }, SaveChoice { "out", OutputFormat::Mbox, NameStyle::Number });
        EXPECT_TRUE(outcome.ok) << outcome.text;
        std::string mbox = Text(files.Find("out/Inbox.mbox"));
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the mbox opens with its "From " line.
        EXPECT_EQ(mbox.rfind("From ann@example.org ", 0), 0u) << mbox.substr(0, 80);
        for (const char* body : { "one", "two", "three" }) {
            // The pattern is the end of the last heading line, the empty line and then the body,
            // so it also shows that the CRLF line ends were kept.
            EXPECT_NE(mbox.find(std::string("\n\r\n") + body + "\r\n"), std::string::npos) << body;
        }
    }

    TEST_F(ViewerSavingTest, AFailedWriteIsReportedAndLeavesNoCutFile)
    {
        // The limit is set after SetUp has read the mailbox, so it meets only the writes. Three
        // bytes hold neither the 118-byte message nor the 7 bytes of "payload".
        files.faults.diskSpace = 3;
        SaveOutcome outcome = model.SaveMessages({ 0 }, SaveChoice { "out", OutputFormat::Eml, NameStyle::Number });
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.saved, 0u);

        FileError error = FileError::None;
        // SaveNewFile tells of a failure by an empty name and puts the reason in `error`.
        EXPECT_EQ(SaveNewFile(files, "att", "a.bin", "payload", &error), "");
        EXPECT_NE(error, FileError::None);
        EXPECT_EQ(files.Find("att/a.bin"), nullptr);
    }

    // A file of the user's under the record's name, even one that reads as JSON, or a record
    // that is no longer the file it was made as, is never replaced: the record takes the next
    // free name.
    TEST_F(ViewerSavingTest, TheUsersOwnRecordNameIsNeverReplaced)
    {
        const std::string mine = "{\"mine\": true}\n";
        files.AddFile("out/vantrel-run.json", std::vector<unsigned char>(mine.begin(), mine.end()));
        const std::string copied = "{\"mailbox\": \"x.dbx\", \"files\": [\"mail_0.eml\"]}\n";
        files.AddFile("out/vantrel-run (2).json", std::vector<unsigned char>(copied.begin(), copied.end()));
        // Both earlier names are taken, the second by a text that looks like a record and even
        // lists mail_0.eml. Its content does not make it the viewer's own, so the new record goes
        // to " (3)".
        SaveOutcome outcome = model.SaveMessages({ 0, 1 }, SaveChoice { "out", OutputFormat::Eml, NameStyle::Number });
        EXPECT_TRUE(outcome.ok) << outcome.text;
        EXPECT_EQ(outcome.saved, 2u);
        EXPECT_EQ(Text(files.Find("out/vantrel-run.json")), mine);
        EXPECT_EQ(Text(files.Find("out/vantrel-run (2).json")), copied);
        std::string record = Text(files.Find("out/vantrel-run (3).json"));
        EXPECT_NE(record.find("mail_1.eml"), std::string::npos) << record;

        // The next Save adds to that record, its own, rather than take yet another name.
        ASSERT_TRUE(model.SaveMessages({ 2 }, SaveChoice { "out", OutputFormat::Eml, NameStyle::Number }).ok);
        record = Text(files.Find("out/vantrel-run (3).json"));
        EXPECT_NE(record.find("mail_1.eml"), std::string::npos) << record;
        EXPECT_NE(record.find("mail_2.eml"), std::string::npos) << record;
        EXPECT_EQ(files.Find("out/vantrel-run (4).json"), nullptr);
    }

    // A name that is taken, whoever took it, moves on to the next free one, and what stood
    // there stays as it was.
    struct TakenName {
        // Used for the name of the test case, which gtest needs to be unique and made of letters
        // and digits.
        std::string name;
        const char* taken; // inside "out"
        OutputFormat format;
        const char* written; // where the first chosen message, or the mbox, goes instead
    };

    // gtest builds a new fixture for each case, so no case sees the files of another, and SetUp of
    // the base opens the mailbox each time.
    struct ViewerTakenNameTest : ViewerSavingTest, ::testing::WithParamInterface<TakenName> { };

    TEST_P(ViewerTakenNameTest, MovesOnAndKeepsWhatWasThere)
    {
        const TakenName& taken = GetParam();
        files.AddFile(std::string("out/") + taken.taken, { 'm', 'i', 'n', 'e' });
        SaveOutcome outcome = model.SaveMessages({ 0 }, SaveChoice { "out", taken.format, NameStyle::Number });
        EXPECT_TRUE(outcome.ok) << outcome.text;
        EXPECT_EQ(Text(files.Find(std::string("out/") + taken.taken)), "mine");
        std::string written = Text(files.Find(std::string("out/") + taken.written));
        // A search rather than a comparison, because an mbox holds more than the message itself.
        EXPECT_NE(written.find("one\r\n"), std::string::npos) << written;
        std::string record = Text(files.Find("out/vantrel-run.json"));
        // Only when the record's own name is taken does the record move to " (2)"; in the other
        // cases it keeps its usual name. The conversion to std::string makes this compare
        // characters, not pointers.
        if (std::string(taken.taken) == "vantrel-run.json") {
            record = Text(files.Find("out/vantrel-run (2).json"));
        }
        // The quotes demand the whole name as a JSON string, so a longer name that merely contains
        // it does not pass.
        EXPECT_NE(record.find(std::string("\"") + taken.written + "\""), std::string::npos) << record;
    }

    // In the two record cases the message file or mbox keeps its plain name, since only the record
    // is in the way.
    INSTANTIATE_TEST_SUITE_P(Names, ViewerTakenNameTest,
        ::testing::Values(TakenName { "MessageFile", "mail_0.eml", OutputFormat::Eml, "mail_0 (2).eml" },
            TakenName { "Mbox", "Inbox.mbox", OutputFormat::Mbox, "Inbox (2).mbox" },
            TakenName { "RecordBesideMessageFiles", "vantrel-run.json", OutputFormat::Eml, "mail_0.eml" },
            TakenName { "RecordBesideMbox", "vantrel-run.json", OutputFormat::Mbox, "Inbox.mbox" }),
        CaseName());

    TEST_F(ViewerSavingTest, AMissingFolderIsMade)
    {
        // Neither level of the path exists, so both "new" and "inner" have to be made before the
        // first write.
        SaveOutcome outcome
            = model.SaveMessages({ 1 }, SaveChoice { "new/inner", OutputFormat::Eml, NameStyle::Number });
        EXPECT_TRUE(outcome.ok) << outcome.text;
        EXPECT_EQ(Text(files.Find("new/inner/mail_1.eml")), Messages()[1]);
        EXPECT_NE(files.Find("new/inner/vantrel-run.json"), nullptr);
    }

    // A message the full disk cut leaves no file under its name: the mailbox still holds it.
    TEST_F(ViewerSavingTest, AFullDiskLeavesNoCutMessageFile)
    {
        // Room for 118 + 10 = 128 bytes: the first message fits, and the second, of 119 bytes, is
        // cut after 10. The first still counts as saved although the outcome is not ok.
        files.faults.diskSpace = Messages()[0].size() + 10;
        SaveOutcome outcome = model.SaveMessages({ 0, 1 }, SaveChoice { "out", OutputFormat::Eml, NameStyle::Number });
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.saved, 1u);
        EXPECT_EQ(Text(files.Find("out/mail_0.eml")), Messages()[0]);
        EXPECT_EQ(files.Find("out/mail_1.eml"), nullptr);
    }

    // An mbox that its first message could not fill goes: no cut mbox stays under its name.
    TEST_F(ViewerSavingTest, AFullDiskLeavesNoCutMbox)
    {
        // Ten bytes do not hold even the first message, so nothing counts as saved.
        files.faults.diskSpace = 10;
        SaveOutcome outcome;
        outcome = model.SaveMessages({ 0, 1 }, SaveChoice { "box", OutputFormat::Mbox, NameStyle::Number });
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.saved, 0u);
        EXPECT_EQ(files.Find("box/Inbox.mbox"), nullptr);
    }

    // A record of the viewer's own earlier Save is added to, not refused.
    TEST_F(ViewerSavingTest, ASecondSaveAddsToTheRecordOfTheFirst)
    {
        // Both saves go through the same model. The second must keep mail_0.eml in the record
        // while adding mail_2.eml, so writing a new list over the old one would fail here.
        ASSERT_TRUE(model.SaveMessages({ 0 }, SaveChoice { "out", OutputFormat::Eml, NameStyle::Number }).ok);
        SaveOutcome outcome = model.SaveMessages({ 2 }, SaveChoice { "out", OutputFormat::Eml, NameStyle::Number });
        EXPECT_TRUE(outcome.ok) << outcome.text;
        std::string record = Text(files.Find("out/vantrel-run.json"));
        EXPECT_NE(record.find("mail_0.eml"), std::string::npos) << record;
        EXPECT_NE(record.find("mail_2.eml"), std::string::npos) << record;
    }

    // Once the disk is full, no message after it leaves an empty file, and no record is left
    // empty or cut: it is written whole or not at all.
    TEST_F(ViewerSavingTest, AFullDiskLeavesNoEmptyMessageFileAndNoCutRecord)
    {
        // Exactly the first message's 118 bytes, so the other two meet a disk with no room at all.
        // Here a file could be created and stay empty, where the 10 spare bytes of the earlier
        // test would leave a cut one.
        files.faults.diskSpace = Messages()[0].size();
        SaveOutcome outcome
            = model.SaveMessages({ 0, 1, 2 }, SaveChoice { "out", OutputFormat::Eml, NameStyle::Number });
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.saved, 1u);
        EXPECT_EQ(Text(files.Find("out/mail_0.eml")), Messages()[0]);
        // Every path is looked at, not just the expected names, so an empty file left under any
        // other name is caught too.
        for (const std::string& path : files.Paths()) {
            const std::vector<unsigned char>* bytes = files.Find(path);
            EXPECT_TRUE(bytes == nullptr || !bytes->empty()) << path << " is empty";
        }
        EXPECT_EQ(files.Find("out/vantrel-run.json"), nullptr);
    }

    TEST_F(ViewerSavingTest, ANewFileTakesTheNextFreeName)
    {
        files.AddFile("att/report.pdf", { 'x' });
        files.AddFile("att/report (2).pdf", { 'y' });
        FileError error = FileError::None;
        // The number goes before the extension, and counting passes over each name in use:
        // report.pdf and report (2).pdf are taken, so 3 is the first free one. The result is the
        // name alone, without the folder.
        EXPECT_EQ(SaveNewFile(files, "att", "report.pdf", "pdf bytes", &error), "report (3).pdf");
        EXPECT_EQ(Text(files.Find("att/report (3).pdf")), "pdf bytes");
        EXPECT_EQ(Text(files.Find("att/report.pdf")), "x");
    }

    TEST_F(ViewerSavingTest, AMessageHandedToAMailProgramGoesWhenTheViewerEnds)
    {
        // Declared outside the block so that it can still be looked up after the second viewer has
        // gone.
        std::string path;
        {
            // A second viewer on the same files. It ends at the closing brace while the fixture's
            // viewer lives on, so the removal checked below comes from the end of this one.
            ViewerDriver other(files);
            files.AddFile("Sent.dbx", MailboxOf(Messages()));
            ASSERT_TRUE(other.model.Open("Sent.dbx"));
            other.Settle();
            FileError error = FileError::None;
            // The temporary file is named by the message's place too, so message 1 becomes
            // mail_1.eml in the given folder.
            path = other.model.WriteTemporaryMessage(1, "tmp", &error);
            ASSERT_EQ(path, "tmp/mail_1.eml");
            EXPECT_EQ(Text(files.Find(path)), Messages()[1]);
        }
        EXPECT_EQ(files.Find(path), nullptr);
    }

} // namespace
} // namespace vantrel::testing
