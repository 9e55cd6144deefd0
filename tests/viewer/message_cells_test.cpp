/*
 * Checks the words that the message list shows, speaks and sorts by. Two parameterized suites feed
 * single header texts straight to SenderName and SortKey. The fixture tests go the whole way
 * instead: they put a built mailbox into MemoryFiles, open it through the model, let the driver
 * settle, and then read cells from the rows shown. Rows are found by subject or position, so each
 * test picks its messages to be told apart that way.
 */
#include "support/case_name.h"
#include "viewer/message_cells.h"
#include "viewer_driver.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    struct TextCase {
        std::string name;
        std::string text;
        std::string expected;
    };

    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // the raw bytes of the struct.
    void PrintTo(const TextCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    struct SenderNames : ::testing::TestWithParam<TextCase> { };

    TEST_P(SenderNames, TheListNamesTheSenderByNameElseByAddress)
    {
        EXPECT_EQ(SenderName(GetParam().text), GetParam().expected);
    }

    // A display name wins, without its quotes, and a comment in parentheses counts as one. With no
    // name, the address is given without its angle brackets.
    INSTANTIATE_TEST_SUITE_P(From, SenderNames,
        ::testing::Values(TextCase { "NameAndAddress", "Ann Lee <ann@example.org>", "Ann Lee" },
            TextCase { "QuotedName", "\"Lee, Ann\" <ann@example.org>", "Lee, Ann" },
            TextCase { "BracketsOnly", "<ann@example.org>", "ann@example.org" },
            TextCase { "BareAddress", "ann@example.org", "ann@example.org" },
            TextCase { "NameInComment", "ann@example.org (Ann Lee)", "Ann Lee" }, TextCase { "Nothing", "", "" }),
        CaseName());

    struct SubjectKeys : ::testing::TestWithParam<TextCase> { };

    TEST_P(SubjectKeys, SubjectsSortWithoutCaseQuotesOrReplyPrefixes)
    {
        EXPECT_EQ(SortKey(GetParam().text, true), GetParam().expected);
    }

    // Prefixes come off repeatedly, so "RE: Fwd: FW: Lunch" ends as "lunch". The colon decides:
    // "Review" and "Fwd the file" begin like prefixes but keep all their words, only in lower
    // case.
    INSTANTIATE_TEST_SUITE_P(Subjects, SubjectKeys,
        ::testing::Values(TextCase { "Reply", "Re: Lunch", "lunch" },
            TextCase { "PrefixesPiledUp", "RE: Fwd: FW: Lunch", "lunch" },
            TextCase { "NumberedReply", "Re[2]: Lunch", "lunch" }, TextCase { "Quoted", "\"Lunch\"", "lunch" },
            TextCase { "Accents", "Récap", "recap" }, TextCase { "WordThatBeginsAlike", "Review", "review" },
            TextCase { "NoPrefixWithoutColon", "Fwd the file", "fwd the file" }),
        CaseName());

    // A message of two chunks whose first chunk is lost: the rest is listed with no header.
    std::vector<unsigned char> MailboxWithHeadlessRest(const std::string& message)
    {
        MailboxBuilder builder;
        builder.Chain(Consecutive(0x1000, 2), message);
        // Done after Chain has written both chunks, since it overwrites the start of the first
        // one, at 0x1000.
        builder.Put32(0x1000, 0);
        return builder.Bytes();
    }

    // The order of the members matters: the driver is built on `files`, and `model` refers into
    // the driver, so each must exist before the next.
    struct MessageCellsTest : ::testing::Test {
        MemoryFiles files;
        ViewerDriver driver { files };
        ViewerModel& model = driver.model;

        const MessageRow& RowWith(const std::string& subject)
        {
            for (size_t i = 0; i < model.ShownCount(); ++i) {
                if (model.Row(model.ShownId(i)).subject == subject) {
                    return model.Row(model.ShownId(i));
                }
            }
            // ADD_FAILURE marks the test as failed but lets it run on, and a reference must still
            // be returned. The first row stands in, so at least one row has to be shown.
            ADD_FAILURE() << "no row " << subject;
            return model.Row(model.ShownId(0));
        }

        // Inside the fixture the bare name Column means this method, hence vantrel::Column for the
        // parameter. Before "::" only types and namespaces are looked up, so Column::Subject still
        // works in the tests.
        std::vector<std::string> Column(vantrel::Column column)
        {
            std::vector<std::string> texts;
            for (size_t i = 0; i < model.ShownCount(); ++i) {
                texts.push_back(CellText(model.Row(model.ShownId(i)), column));
            }
            return texts;
        }
    };

    TEST_F(MessageCellsTest, TheListSaysInWordsWhatEachRowIs)
    {
        // The multipart/mixed type is what sets "Menu" apart from the second message, whose
        // attachment cell must stay empty.
        const std::string mixed = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n";
        files.AddFile("Inbox.dbx",
            MailboxOf({ Message("\"Lee, Ann\" <ann@example.org>", "Menu", "", "x\r\n", mixed),
                          Message("bob@example.org", "", "", "x\r\n"),
                          Message("Carl <carl@example.org>", "Cut", "", std::string(700, 'x') + "\r\n") },
                true));
        ASSERT_TRUE(model.Open("Inbox.dbx"));
        driver.Settle();
        const MessageRow& menu = RowWith("Menu");
        EXPECT_EQ(CellText(menu, Column::From), "Lee, Ann");
        EXPECT_EQ(CellTip(menu, Column::From), "\"Lee, Ann\" <ann@example.org>");
        EXPECT_EQ(CellSpoken(menu, Column::Attachments), "has attachments");
        // The shown mark may be any text that is not empty; only its spoken form is fixed in
        // words.
        EXPECT_NE(CellText(menu, Column::Attachments), "");
        EXPECT_EQ(CellText(menu, Column::Incomplete), "");
        const MessageRow& untitled = RowWith("");
        EXPECT_EQ(CellText(untitled, Column::Subject), "(no subject)");
        EXPECT_EQ(CellText(untitled, Column::From), "bob@example.org");
        EXPECT_EQ(CellText(untitled, Column::Attachments), "");
        const MessageRow& cut = RowWith("Cut");
        EXPECT_EQ(CellText(cut, Column::Incomplete), "incomplete");
        EXPECT_EQ(
            CellTip(cut, Column::Incomplete), "incomplete: the rest of this message was not found in the mailbox");
        EXPECT_EQ(ColumnHeading(Column::Incomplete), "Incomplete");
        EXPECT_EQ(ColumnName(Column::Attachments), "Attachments");
    }

    TEST_F(MessageCellsTest, TheRestOfAMessageWhoseStartWasLostSaysSoInTheSubject)
    {
        std::string body;
        // Lines are 20 bytes up to number 9 and 21 after that, so the loop stops after 44 lines
        // with 914 bytes, enough for text to remain once the first chunk is lost.
        for (int i = 0; body.size() < 900; ++i) {
            body += "line " + std::to_string(i) + " of the text\r\n";
        }
        files.AddFile("Inbox.dbx", MailboxWithHeadlessRest(Message("Ann <ann@example.org>", "Lost", "", body)));
        ASSERT_TRUE(model.Open("Inbox.dbx"));
        driver.Settle();
        // Must hold before row 0 is read; it also shows that the lost start adds no row of its
        // own.
        ASSERT_EQ(model.ShownCount(), 1u);
        const MessageRow& rest = model.Row(model.ShownId(0));
        EXPECT_EQ(
            CellText(rest, Column::Subject), "(no header: the start of this message was not found in the mailbox)");
        EXPECT_EQ(CellText(rest, Column::From), "");
    }

    TEST_F(MessageCellsTest, FromAndSubjectSortAsTheyAreRead)
    {
        files.AddFile("Inbox.dbx",
            MailboxOf({ Message("zed@example.org", "Re: banana", "", "x\r\n"),
                Message("\"amy\" <amy@example.org>", "apple", "", "x\r\n"),
                Message("Bob <bob@example.org>", "Fwd: Cherry", "", "x\r\n"),
                Message("<Carl@example.org>", "\"Date\"", "", "x\r\n") }));
        ASSERT_TRUE(model.Open("Inbox.dbx"));
        driver.Settle();
        model.SortBy(Column::Subject, true);
        EXPECT_EQ(
            Column(Column::Subject), (std::vector<std::string> { "apple", "Re: banana", "Fwd: Cherry", "\"Date\"" }));
        model.SortBy(Column::From, true);
        EXPECT_EQ(
            Column(Column::From), (std::vector<std::string> { "amy", "Bob", "Carl@example.org", "zed@example.org" }));
    }

} // namespace
} // namespace vantrel::testing
