/*
 * Runs a ViewerModel over mailboxes held in memory and checks what a view would show: rows, their
 * order, search hits, previews, the mailbox list and status texts. A test adds its files, calls
 * Open and lets the driver Settle, since what the reading finds reaches the model through the
 * driver's calls to Update. A search for words needs the same Settle, whereas sorting, choosing
 * another mailbox and clearing the search are checked straight after the call.
 */
#include "viewer_driver.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Message puts its `extra` text right before the blank line that ends the heading, so this
    // must end in CRLF, or the base64 body would run into the heading.
    const std::string kPlain = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n";

    // Three messages: an encoded subject, a body in base64 with accents, and one whose chain breaks.
    std::vector<std::string> ThreeMessages()
    {
        // The message to be broken stands last because MailboxOf damages the last chain only. It
        // has 89 bytes of heading and 702 of body, so (791 + 511) / 512 = 2 chunks; the bad link
        // follows the second, and no text is lost.
        return {
            Message("Ann <ann@example.org>", "=?ISO-8859-1?Q?Caf=E9_menu?=", "Wed, 14 May 2003 12:30:00 +0000",
                "Soup of the day.\r\n"),
            Message("Carl <carl@example.org>", "Zebra crossing", "Mon, 02 Jan 2006 08:00:00 +0000",
                "SWwgw6l0YWl0IHVuZSBmb2lzIMOgIFPDqHRlLg==\r\n", kPlain), // "Il était une fois à Sète."
            Message("Bob <bob@example.org>", "About the broken one", "", std::string(700, 'x') + "\r\n"),
        };
    }

    // Members are destroyed in reverse order, so the driver and its model go before the files they
    // use.
    struct ViewerModelTest : ::testing::Test {
        MemoryFiles files;
        ViewerDriver driver { files };
        ViewerModel& model = driver.model;

        void OpenThree()
        {
            files.AddFile("Inbox.dbx", MailboxOf(ThreeMessages(), true));
            ASSERT_TRUE(model.Open("Inbox.dbx"));
            driver.Settle();
        }
    };

    TEST_F(ViewerModelTest, OpeningListsEveryMessageWithItsHeading)
    {
        OpenThree();
        EXPECT_EQ(model.Title(), "Inbox.dbx - Vantrel Viewer");
        ASSERT_EQ(model.ShownCount(), 3u);
        EXPECT_EQ(driver.Shown(&MessageRow::subject),
            (std::vector<std::string> { "Café menu", "Zebra crossing", "About the broken one" }));
        EXPECT_EQ(model.Row(model.ShownId(0)).from, "Ann <ann@example.org>");
        // The date in seconds since 1970: 12186 days * 86400 + 45000 seconds for 12:30.
        EXPECT_EQ(model.Row(model.ShownId(0)).date, 1052915400);
        EXPECT_FALSE(model.Row(model.ShownId(2)).date.has_value());
        EXPECT_FALSE(model.Row(model.ShownId(0)).incomplete);
        EXPECT_TRUE(model.Row(model.ShownId(2)).incomplete);
        EXPECT_EQ(model.Row(model.ShownId(2)).size, ThreeMessages()[2].size()); // all of it, up to the break
        EXPECT_EQ(model.CountStatus(), "3 messages");
        EXPECT_FALSE(model.IsStore());
        EXPECT_EQ(files.OpenCount(), 1u); // held again, shared, for the previews only
    }

    TEST_F(ViewerModelTest, SortingOrdersByTheColumnBothWays)
    {
        OpenThree();
        struct Case {
            Column column;
            bool ascending;
            std::vector<std::string> subjects;
        };
        // Ascending by Incomplete puts the broken message first. The two whole ones tie and come
        // in mailbox order, although the case before left "Zebra crossing" ahead of "Café menu".
        const std::vector<Case> cases = {
            { Column::Subject, true, { "About the broken one", "Café menu", "Zebra crossing" } },
            { Column::Subject, false, { "Zebra crossing", "Café menu", "About the broken one" } },
            { Column::Date, true, { "Café menu", "Zebra crossing", "About the broken one" } }, // undated last
            { Column::From, false, { "Zebra crossing", "About the broken one", "Café menu" } },
            { Column::Incomplete, true, { "About the broken one", "Café menu", "Zebra crossing" } },
        };
        for (const Case& c : cases) {
            model.SortBy(c.column, c.ascending);
            EXPECT_EQ(driver.Shown(&MessageRow::subject), c.subjects) << static_cast<int>(c.column) << c.ascending;
        }
        model.SortBy(std::nullopt, true);
        EXPECT_EQ(driver.Shown(&MessageRow::subject)[0], "Café menu");
    }

    TEST_F(ViewerModelTest, SearchFindsDecodedTextIgnoringCaseAndAccents)
    {
        OpenThree();
        struct Case {
            std::string text;
            std::vector<std::string> subjects;
        };
        // Bea stands only in the To field, which the three messages share. Unquoted words match in
        // any order; quoted ones must stand together as written. The last case has to find
        // nothing, because the count checked after the loop is the one it leaves.
        const std::vector<Case> cases = {
            { "SETE", { "Zebra crossing" } }, // only in the base64 body, as "Sète"
            { "café", { "Café menu" } },
            { "cafe", { "Café menu" } },
            { "bob@example", { "About the broken one" } },
            { "bea@example.org", { "Café menu", "Zebra crossing", "About the broken one" } },
            { "nowhere at all", {} },
            { "crossing zebra", { "Zebra crossing" } },
            { "\"crossing zebra\"", {} },
        };
        for (const Case& c : cases) {
            // Each search must cover the whole mailbox, not just the rows still shown: "SETE"
            // leaves one row, and "café" then finds a different one.
            model.Search(c.text);
            driver.Settle();
            EXPECT_EQ(driver.Shown(&MessageRow::subject), c.subjects) << c.text;
        }
        EXPECT_EQ(model.CountStatus(), "0 of 3 shown");
        model.Search("");
        EXPECT_EQ(model.ShownCount(), 3u);
        EXPECT_EQ(model.CountStatus(), "3 messages");
    }

    TEST_F(ViewerModelTest, ASearchBegunWhileReadingCoversTheMailboxOnceRead)
    {
        files.AddFile("Inbox.dbx", MailboxOf(ThreeMessages(), true));
        ASSERT_TRUE(model.Open("Inbox.dbx"));
        // With no Settle after Open, the search can be set before any message is listed. The
        // Settle below goes on while either the reading or the search is under way.
        model.Search("sète");
        driver.Settle();
        EXPECT_EQ(driver.Shown(&MessageRow::subject), std::vector<std::string> { "Zebra crossing" });
        EXPECT_EQ(model.CountStatus(), "1 of 3 shown");
    }

    TEST_F(ViewerModelTest, APreviewReadsTheMessageAgainAndTellsOfChanges)
    {
        OpenThree();
        std::string note;
        // The body declares utf-8, so its accents must come out right although WINDOWS-1252 is
        // passed. Text holds the decoded body, while Source keeps the base64 as stored.
        std::unique_ptr<PreviewedMessage> message = model.Preview(model.ShownId(1), "WINDOWS-1252", &note);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(note, "");
        EXPECT_NE(message->Text().find("Il était une fois à Sète."), std::string::npos) << message->Text();
        EXPECT_EQ(message->Heading().subject, "Zebra crossing");
        EXPECT_EQ(message->Source(), ThreeMessages()[1]);

        model.Preview(model.ShownId(2), "WINDOWS-1252", &note);
        EXPECT_NE(note.find("incomplete"), std::string::npos) << note;

        // A changed mailbox does not make the preview fail: the message still comes back, and the
        // note tells of the change.
        files.Touch("Inbox.dbx");
        message = model.Preview(model.ShownId(0), "WINDOWS-1252", &note);
        ASSERT_NE(message, nullptr);
        EXPECT_NE(note.find("changed by another program"), std::string::npos) << note;
    }

    TEST_F(ViewerModelTest, AStoreFolderListsItsMailboxesWithoutTheStoreFiles)
    {
        // Of these five files three are listed, in name order. Junk.dbx is named like a mailbox,
        // so it keeps its place and carries a problem instead of being dropped.
        files.AddFile("store/Inbox.dbx", MailboxOf(ThreeMessages()));
        files.AddFile("store/Sent Items.dbx", MailboxOf({ Message("Bea <bea@example.org>", "Reply", "", "Hi\r\n") }));
        files.AddFile("store/Folders.dbx", MailboxOf({ Message("x@x", "never listed", "", "x") }));
        files.AddFile("store/notes.txt", { 'x' });
        files.AddFile("store/Junk.dbx", std::vector<unsigned char>(4096, 0)); // no signature
        ASSERT_TRUE(model.Open("store"));
        driver.Settle();
        EXPECT_TRUE(model.IsStore());
        EXPECT_EQ(model.Title(), "store - Vantrel Viewer");
        ASSERT_EQ(model.Mailboxes().size(), 3u);
        EXPECT_EQ(model.Mailboxes()[0].name, "Inbox.dbx");
        EXPECT_EQ(model.Mailboxes()[0].count, 3u);
        EXPECT_EQ(model.Mailboxes()[1].name, "Junk.dbx");
        EXPECT_EQ(model.Mailboxes()[1].problem, "not a mailbox file");
        EXPECT_EQ(model.Mailboxes()[2].count, 1u);
        EXPECT_EQ(model.ShownCount(), 3u);
        model.SelectMailbox(2);
        EXPECT_EQ(driver.Shown(&MessageRow::subject), std::vector<std::string> { "Reply" });
        model.Search("hi");
        driver.Settle();
        EXPECT_EQ(driver.Shown(&MessageRow::subject), std::vector<std::string> { "Reply" });
    }

    // "Stop reading" ends the reading at once; what the reading had sent on arrives after it.
    TEST_F(ViewerModelTest, StoppingTheReadingLeavesTheModelReady)
    {
        files.AddFile("Inbox.dbx", MailboxOf(ThreeMessages(), true));
        // Set before Open, so that the reading is held from its first wake.
        driver.HoldThreads();
        ASSERT_TRUE(model.Open("Inbox.dbx"));
        ASSERT_TRUE(driver.StepUntil([this] { return model.ShownCount() == 3; }));
        // StepUntil hands out no permit once its condition holds, so a thread can still be waiting
        // in Wake. It is freed first, so that stopping does not depend on a held thread.
        driver.Release();
        model.StopReading();
        EXPECT_FALSE(model.Reading());
        // Settle calls Update at least once even when nothing is being read, so findings sent
        // before the stop are taken in here and must not add rows.
        EXPECT_NO_THROW(driver.Settle());
        EXPECT_EQ(model.ShownCount(), 3u);
        EXPECT_FALSE(model.Reading());
    }

    TEST_F(ViewerModelTest, WhatCannotBeOpenedIsSaidAndNothingIsListed)
    {
        files.AddFile("empty/readme.txt", { 'x' });
        EXPECT_FALSE(model.Open("empty"));
        EXPECT_EQ(model.Progress(), "empty: no mailbox file (*.dbx) in this folder");

        // Open succeeds even for a file that does not exist; the failure shows only after the
        // reading, as the problem of the single mailbox listed.
        EXPECT_TRUE(model.Open("missing.dbx"));
        driver.Settle();
        EXPECT_EQ(model.ShownCount(), 0u);
        ASSERT_EQ(model.Mailboxes().size(), 1u);
        EXPECT_EQ(model.Mailboxes()[0].problem, "no such file");
        EXPECT_NE(model.Progress().find("missing.dbx"), std::string::npos);
    }

} // namespace
} // namespace vantrel::testing
