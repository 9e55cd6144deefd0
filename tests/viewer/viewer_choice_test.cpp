#include "support/case_name.h"
#include "viewer_driver.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    std::vector<std::string> ThreeMessages()
    {
        return {
            Message("Ann <ann@example.org>", "Café menu", "Wed, 14 May 2003 12:30:00 +0000", "Soup of the day.\r\n"),
            Message("Carl <carl@example.org>", "Zebra crossing", "Mon, 02 Jan 2006 08:00:00 +0000", "At Sète.\r\n"),
            Message("Bob <bob@example.org>", "About the bridge", "Sat, 01 Mar 2003 09:00:00 +0000", "Over it.\r\n"),
        };
    }

    struct ViewerChoiceTest : ::testing::Test {
        MemoryFiles files;
        ViewerDriver driver { files };
        ViewerModel& model = driver.model;

        void OpenThree()
        {
            files.AddFile("Inbox.dbx", MailboxOf(ThreeMessages()));
            ASSERT_TRUE(model.Open("Inbox.dbx"));
            driver.Settle();
        }

        // Opens the mailbox and takes in its findings one by one until its messages are listed,
        // before they are read.
        void OpenThreeListed()
        {
            files.AddFile("Inbox.dbx", MailboxOf(ThreeMessages()));
            driver.HoldThreads();
            ASSERT_TRUE(model.Open("Inbox.dbx"));
            ASSERT_TRUE(driver.StepUntil([this] { return model.ShownCount() == 3; }));
            ASSERT_TRUE(model.Reading());
        }

        std::string CurrentSubject() const
        {
            std::optional<uint32_t> current = model.Current();
            return current ? model.Row(*current).subject : "(none)";
        }

        // The subject the preview shows, or its note when it shows no message.
        std::string Previewed()
        {
            std::string note;
            std::unique_ptr<PreviewedMessage> message = model.PreviewCurrent("WINDOWS-1252", &note);
            return message ? message->Heading().subject : "note: " + note;
        }

        // The list shows as chosen the row that the preview shows.
        void ExpectListAndPreviewAgree()
        {
            std::optional<uint32_t> current = model.Current();
            ASSERT_EQ(current.has_value(), model.CurrentPlace().has_value());
            if (current) {
                EXPECT_EQ(model.ShownId(*model.CurrentPlace()), *current);
            }
        }
    };

    struct OpeningCase {
        std::string name;
        std::optional<Column> column;
        bool ascending;
        std::string chosen;
    };

    void PrintTo(const OpeningCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    struct ViewerOpeningTest : ViewerChoiceTest, ::testing::WithParamInterface<OpeningCase> { };

    // A mailbox opens with the first message of the list chosen: the newest when the list is
    // sorted newest first, though the dates are known only once the messages are read.
    TEST_P(ViewerOpeningTest, AMailboxOpensWithTheFirstRowOfTheSortChosen)
    {
        model.SortBy(GetParam().column, GetParam().ascending);
        OpenThreeListed();
        driver.Settle();
        EXPECT_EQ(CurrentSubject(), GetParam().chosen);
        EXPECT_EQ(Previewed(), GetParam().chosen);
        EXPECT_EQ(model.CurrentPlace(), std::optional<size_t>(0));
    }

    INSTANTIATE_TEST_SUITE_P(Sorts, ViewerOpeningTest,
        ::testing::Values(OpeningCase { "MailboxOrder", std::nullopt, true, "Café menu" },
            OpeningCase { "NewestFirst", Column::Date, false, "Zebra crossing" },
            OpeningCase { "OldestFirst", Column::Date, true, "About the bridge" },
            OpeningCase { "BySubject", Column::Subject, true, "About the bridge" }),
        CaseName());

    // Seen: the highlight and the preview parted after switching mailboxes in a store.
    TEST_F(ViewerChoiceTest, SwitchingMailboxesChoosesTheFirstMessageOfTheMailboxShown)
    {
        files.AddFile(
            "store/Deleted Items.dbx", MailboxOf({ Message("Dee <dee@example.org>", "Thrown away", "", "x\r\n") }));
        files.AddFile("store/Inbox.dbx", MailboxOf(ThreeMessages()));
        ASSERT_TRUE(model.Open("store"));
        driver.Settle();
        EXPECT_EQ(Previewed(), "Thrown away");
        model.SelectMailbox(1);
        EXPECT_EQ(CurrentSubject(), "Café menu");
        EXPECT_EQ(Previewed(), "Café menu");
        ExpectListAndPreviewAgree();
        model.Choose(1);
        const uint64_t version = model.PreviewVersion();
        model.SelectMailbox(0);
        EXPECT_EQ(Previewed(), "Thrown away");
        EXPECT_NE(model.PreviewVersion(), version);
        ExpectListAndPreviewAgree();
    }

    // Seen: after a search was cleared the highlight went back to the first row while the
    // preview stayed on the message found.
    TEST_F(ViewerChoiceTest, ClearingASearchKeepsTheMessageChosenInIt)
    {
        OpenThree();
        model.Search("example.org");
        driver.Settle();
        model.Choose(2);
        EXPECT_EQ(CurrentSubject(), "About the bridge");
        model.Search("");
        EXPECT_EQ(CurrentSubject(), "About the bridge");
        EXPECT_EQ(model.CurrentPlace(), std::optional<size_t>(2));
        EXPECT_EQ(Previewed(), "About the bridge");
    }

    // Seen: a search that hid the chosen message left the preview on it.
    TEST_F(ViewerChoiceTest, ASearchThatHidesTheChosenMessageChoosesTheFirstFound)
    {
        OpenThree();
        EXPECT_EQ(CurrentSubject(), "Café menu");
        model.Search("sète");
        driver.Settle();
        EXPECT_EQ(CurrentSubject(), "Zebra crossing");
        EXPECT_EQ(Previewed(), "Zebra crossing");
        ExpectListAndPreviewAgree();
        model.Search("");
        EXPECT_EQ(CurrentSubject(), "Zebra crossing"); // what was found stays chosen
        EXPECT_EQ(model.CurrentPlace(), std::optional<size_t>(1));
    }

    TEST_F(ViewerChoiceTest, ASearchThatFindsNothingShowsNothingAndSaysWhy)
    {
        OpenThree();
        model.Choose(2);
        model.Search("nowhere at all");
        driver.Settle();
        EXPECT_EQ(CurrentSubject(), "(none)");
        EXPECT_EQ(Previewed(), "note: No message matches the search.");
        ExpectListAndPreviewAgree();
        model.Search("");
        EXPECT_EQ(CurrentSubject(), "About the bridge"); // the choice it could not show is back
    }

    // Seen: a search typed while the mailbox was read left the preview on "can be shown once
    // its mailbox has been read".
    TEST_F(ViewerChoiceTest, ASearchTypedWhileReadingShowsWhatItFindsOnceRead)
    {
        OpenThreeListed();
        EXPECT_EQ(Previewed(), "note: This message can be shown once its mailbox has been read.");
        model.Search("sète");
        driver.Settle();
        EXPECT_EQ(CurrentSubject(), "Zebra crossing");
        EXPECT_EQ(Previewed(), "Zebra crossing");
        ExpectListAndPreviewAgree();
    }

    // Seen: with one row chosen, Save offered to save every shown message.
    TEST_F(ViewerChoiceTest, ACommandOnTheChosenMessagesTakesTheRowsChosenAndNoMore)
    {
        OpenThree();
        model.SortBy(Column::Subject, true); // About, Café, Zebra
        model.Choose(2);
        const uint32_t zebra = model.ShownId(2);
        EXPECT_EQ(model.ChosenIds({}), std::vector<uint32_t> { zebra });
        EXPECT_EQ(model.ChosenIds({ 2 }), std::vector<uint32_t> { zebra });
        EXPECT_EQ(model.ChosenIds({ 2, 0 }), (std::vector<uint32_t> { zebra, model.ShownId(0) })); // mailbox order
        model.Search("example.org bob");
        driver.Settle();
        ASSERT_EQ(model.ShownCount(), 1u);
        EXPECT_EQ(model.ShownIds(), std::vector<uint32_t> { model.ShownId(0) });
        EXPECT_EQ(model.ChosenIds({}), std::vector<uint32_t> { model.ShownId(0) }); // the choice gave way
        model.Search("nowhere at all");
        driver.Settle();
        EXPECT_TRUE(model.ChosenIds({}).empty());
        EXPECT_TRUE(model.ShownIds().empty());
    }

    struct EmptyCase {
        std::string name;
        std::string path;
        std::vector<unsigned char> bytes;
        std::string note;
    };

    void PrintTo(const EmptyCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    struct ViewerNothingTest : ViewerChoiceTest, ::testing::WithParamInterface<EmptyCase> { };

    TEST_P(ViewerNothingTest, AMailboxWithNothingToShowSaysWhy)
    {
        if (!GetParam().bytes.empty()) {
            files.AddFile(GetParam().path, GetParam().bytes);
        }
        model.Open(GetParam().path);
        driver.Settle();
        EXPECT_EQ(CurrentSubject(), "(none)");
        EXPECT_EQ(Previewed(), "note: " + GetParam().note);
    }

    INSTANTIATE_TEST_SUITE_P(Mailboxes, ViewerNothingTest,
        ::testing::Values(EmptyCase { "NoMessages", "Empty.dbx", MailboxOf({}), "Empty.dbx holds no messages." },
            EmptyCase { "Missing", "Gone.dbx", {}, "Gone.dbx: no such file" },
            EmptyCase {
                "NotAMailbox", "Junk.dbx", std::vector<unsigned char>(4096, 0), "Junk.dbx: not a mailbox file" }),
        CaseName());

} // namespace
} // namespace vantrel::testing
