// The response reader: each kind of answer the upload reads, the malformed ones, and the same
// responses however the bytes are cut.
#include "imap/response_reader.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Feeds canned server bytes to a ResponseReader and compares what Next hands back with a table
    // row. Three tables cover answers with a status or data, the items of a FETCH, and lines that
    // must fail; the last tests cut one stream into pieces and go past a size limit. Feed comes
    // before Next, and Next is called again until it has nothing more. An empty result alone does
    // not tell a failure from a wait for more bytes, so the ImapError passed in has to be read as
    // well.
    struct ResponseCase {
        std::string name;
        std::string bytes;
        ResponseKind kind;
        std::string tag;
        ResponseStatus status;
        std::string code;
        std::vector<std::string> codeArgs;
        std::string responseName;
        std::vector<std::string> words;
        std::string mailbox;
    };

    // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
    // its struct. Without it a failing case would be shown as a dump of the struct's raw bytes.
    void PrintTo(const ResponseCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    using K = ResponseKind;
    using S = ResponseStatus;

    class ResponseParsing : public ::testing::TestWithParam<ResponseCase> { };

    TEST_P(ResponseParsing, ReadsTheFieldsNeeded)
    {
        const ResponseCase& c = GetParam();
        ResponseReader reader;
        reader.Feed(c.bytes);
        ImapError error;
        const auto response = reader.Next(&error);
        ASSERT_TRUE(response.has_value()) << Describe(error);
        EXPECT_EQ(response->kind, c.kind);
        EXPECT_EQ(response->tag, c.tag);
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->code, c.code);
        EXPECT_EQ(response->codeArgs, c.codeArgs);
        EXPECT_EQ(response->name, c.responseName);
        // The table has one words column for two fields of the response: the parenthesised flags
        // of a LIST land in listFlags, the arguments of the other answers in words.
        if (c.responseName == "LIST")
            EXPECT_EQ(response->listFlags, c.words);
        else
            EXPECT_EQ(response->words, c.words);
        EXPECT_EQ(response->mailbox, c.mailbox);
        // Bytes left over here would mean that the reader took the response to end too early, for
        // instance at the line end inside a literal.
        EXPECT_FALSE(reader.HasPartial());
    }

    INSTANTIATE_TEST_SUITE_P(Responses, ResponseParsing,
        ::testing::Values(ResponseCase { "AppendUid", "v3 OK [APPENDUID 38505 3955] APPEND completed\r\n", K::Tagged,
                              "v3", S::Ok, "APPENDUID", { "38505", "3955" }, "", {}, "" },
            ResponseCase { "QuotaRefusal", "v4 NO [OVERQUOTA] Quota exceeded\r\n", K::Tagged, "v4", S::No, "OVERQUOTA",
                {}, "", {}, "" },
            ResponseCase { "Bad", "v5 BAD Error in IMAP command\r\n", K::Tagged, "v5", S::Bad, "", {}, "", {}, "" },
            ResponseCase { "LowerCaseStatus", "v6 ok done\n", K::Tagged, "v6", S::Ok, "", {}, "", {}, "" },
            ResponseCase { "Capability", "* CAPABILITY IMAP4rev1 LITERAL+ UIDPLUS UTF8=ACCEPT\r\n", K::Untagged, "",
                S::None, "", {}, "CAPABILITY", { "IMAP4rev1", "LITERAL+", "UIDPLUS", "UTF8=ACCEPT" }, "" },
            ResponseCase { "PermanentFlags", "* OK [PERMANENTFLAGS (\\Answered \\Seen \\*)] Flags permitted.\r\n",
                K::Untagged, "", S::Ok, "PERMANENTFLAGS", { "\\Answered", "\\Seen", "\\*" }, "", {}, "" },
            ResponseCase { "UidValidity", "* OK [UIDVALIDITY 1797575839] UIDs valid\r\n", K::Untagged, "", S::Ok,
                "UIDVALIDITY", { "1797575839" }, "", {}, "" },
            ResponseCase { "ListQuoted", "* LIST (\\HasNoChildren) \"/\" \"Sent Items\"\r\n", K::Untagged, "", S::None,
                "", {}, "LIST", { "\\HasNoChildren" }, "Sent Items" },
            ResponseCase { "ListAtomNilDelimiter", "* LIST () NIL INBOX\r\n", K::Untagged, "", S::None, "", {}, "LIST",
                {}, "INBOX" },
            ResponseCase { "ListLiteral", "* LIST (\\Noselect) \"/\" {9}\r\nodd\"name\\\r\n", K::Untagged, "", S::None,
                "", {}, "LIST", { "\\Noselect" }, "odd\"name\\" },
            ResponseCase { "ListEscapedQuote", "* LIST () \".\" \"a\\\"b\"\r\n", K::Untagged, "", S::None, "", {},
                "LIST", {}, "a\"b" },
            ResponseCase { "Search", "* SEARCH 4 17 1000000\r\n", K::Untagged, "", S::None, "", {}, "SEARCH",
                { "4", "17", "1000000" }, "" },
            ResponseCase { "SearchNothing", "* SEARCH\r\n", K::Untagged, "", S::None, "", {}, "SEARCH", {}, "" },
            ResponseCase { "Exists", "* 23 EXISTS\r\n", K::Untagged, "", S::None, "", {}, "EXISTS", {}, "" },
            ResponseCase { "FetchWithLiteralSkipped", "* 1 FETCH (BODY[] {5}\r\nab\r\nc)\r\n", K::Untagged, "", S::None,
                "", {}, "FETCH", {}, "" },
            ResponseCase { "Bye", "* BYE Server shutting down\r\n", K::Untagged, "", S::Bye, "", {}, "", {}, "" },
            ResponseCase {
                "Continuation", "+ Ready for literal data\r\n", K::Continuation, "", S::None, "", {}, "", {}, "" },
            ResponseCase { "BareContinuation", "+\r\n", K::Continuation, "", S::None, "", {}, "", {}, "" }),
        CaseName());

    // The fetched pairs are compared in the order the server sent them, with the item name first
    // and its value as text second.
    struct FetchCase {
        std::string name;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> fetched;
    };

    void PrintTo(const FetchCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class FetchParsing : public ::testing::TestWithParam<FetchCase> { };

    // The items a look-up reads; a FETCH that cannot be read as items still ends where it ends.
    TEST_P(FetchParsing, ReadsItsItems)
    {
        ResponseReader reader;
        // The tagged line behind the FETCH shows where the reader thinks the FETCH ended. If it
        // stopped short or ran on, the second Next would not return the tag v1.
        reader.Feed(GetParam().bytes + "v1 OK done\r\n");
        ImapError error;
        const auto fetch = reader.Next(&error);
        ASSERT_TRUE(fetch.has_value()) << Describe(error);
        EXPECT_EQ(fetch->name, "FETCH");
        // The number in front of the word FETCH, which is 3 throughout the table below.
        EXPECT_EQ(fetch->number, 3u);
        EXPECT_EQ(fetch->fetched, GetParam().fetched);
        const auto tagged = reader.Next(&error);
        ASSERT_TRUE(tagged.has_value()) << Describe(error);
        EXPECT_EQ(tagged->tag, "v1");
    }

    // Item names come back in upper case (uid gives UID), a list value is dropped together with
    // its name, and NIL stays the text "NIL". The items are kept as a whole or not at all: in
    // UnpairedKeepsNoItems the UID 12 is complete, but BODY[HEADER] has no value, so both go. None
    // of this is an error, not even the unclosed list.
    INSTANTIATE_TEST_SUITE_P(Responses, FetchParsing,
        ::testing::Values(FetchCase { "HeaderLiteral", "* 3 FETCH (UID 12 BODY[HEADER] {11}\r\nSubject: x\n)\r\n",
                              { { "UID", "12" }, { "BODY[HEADER]", "Subject: x\n" } } },
            FetchCase { "FlagsListPassedOver", "* 3 FETCH (FLAGS (\\Seen (odd)) uid 7 RFC822.SIZE 40)\r\n",
                { { "UID", "7" }, { "RFC822.SIZE", "40" } } },
            FetchCase { "QuotedAndNil", "* 3 FETCH (BODY[HEADER] \"a b\" X NIL)\r\n",
                { { "BODY[HEADER]", "a b" }, { "X", "NIL" } } },
            FetchCase { "UnpairedKeepsNoItems", "* 3 FETCH (UID 12 BODY[HEADER])\r\n", {} },
            FetchCase { "NotAListKeepsNoItems", "* 3 FETCH UID 12\r\n", {} },
            FetchCase { "UnclosedKeepsNoItems", "* 3 FETCH (UID 12 FLAGS (\\Seen\r\n", {} }),
        CaseName());

    struct MalformedCase {
        std::string name;
        std::string bytes;
    };

    void PrintTo(const MalformedCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class MalformedResponse : public ::testing::TestWithParam<MalformedCase> { };

    // The input has its line end, so the reader cannot excuse an empty result by waiting for more;
    // it has to set the error.
    TEST_P(MalformedResponse, IsAProtocolErrorWithTheLine)
    {
        ResponseReader reader;
        reader.Feed(GetParam().bytes);
        ImapError error;
        EXPECT_FALSE(reader.Next(&error).has_value());
        EXPECT_EQ(error.kind, ImapErrorKind::Protocol);
    }

    // A quote or bracket still open at the line end fails there and does not reach into the next
    // line. The delimiter of a LIST is one quoted character or NIL, which is why "//" is refused.
    INSTANTIATE_TEST_SUITE_P(Responses, MalformedResponse,
        ::testing::Values(MalformedCase { "Empty", "\r\n" }, MalformedCase { "TagOnly", "v1\r\n" },
            MalformedCase { "UnclosedCode", "v1 OK [APPENDUID 1 2 done\r\n" },
            MalformedCase { "UnclosedQuote", "* LIST () \"/\" \"abc\r\n" },
            MalformedCase { "ListWithoutParens", "* LIST \\Noselect \"/\" a\r\n" },
            MalformedCase { "ListLongDelimiter", "* LIST () \"//\" a\r\n" },
            MalformedCase { "CapabilityUnbalanced", "* CAPABILITY a (b\r\n" },
            MalformedCase { "UnknownTaggedWord", "v1 MAYBE fine\r\n" }),
        CaseName());

    // Hands the bytes over in pieces of the given size and collects the responses in order. The
    // piece must be at least 1, or the loop would not advance; substr shortens the last one to
    // what is left.
    std::vector<ImapResponse> ReadAll(const std::string& bytes, size_t piece)
    {
        ResponseReader reader;
        std::vector<ImapResponse> responses;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            reader.Feed(std::string_view(bytes).substr(at, piece));
            ImapError error;
            // One piece can complete several responses, so the reader is drained before it is fed
            // again.
            while (auto response = reader.Next(&error))
                responses.push_back(*response);
            // Running dry in the middle of a response must leave the error unset. ASSERT_FALSE
            // cannot be used here, because it returns without a value.
            EXPECT_FALSE(error) << Describe(error);
        }
        return responses;
    }

    TEST(ResponseReaderPieces, AnyCutGivesTheSameResponses)
    {
        // The literals are chosen to mislead a reader that looks for line ends or braces: the
        // three bytes of the mailbox are "{2}", which looks like the start of another literal, and
        // the four bytes of the FETCH are two empty lines.
        const std::string bytes = "* CAPABILITY IMAP4rev1 LITERAL+\r\n* LIST () \"/\" {3}\r\n{2}\r\n"
                                  "* 2 FETCH (BODY[] {4}\r\n\r\n\r\n)\r\n+ go\r\nv1 OK [APPENDUID 7 9] done\r\n";
        // The uncut result is the yardstick, so its count and the awkward mailbox are checked
        // first; otherwise two equally wrong readings would agree.
        const std::vector<ImapResponse> whole = ReadAll(bytes, bytes.size());
        ASSERT_EQ(whole.size(), 5u);
        EXPECT_EQ(whole[1].mailbox, "{2}");
        // Size 1 splits at every possible place, between CR and LF and inside {3} too; sizes up to
        // 11 vary which bytes arrive together.
        for (size_t piece = 1; piece < 12; ++piece) {
            const std::vector<ImapResponse> cut = ReadAll(bytes, piece);
            // The loop below indexes both vectors with one counter, so a different count has to
            // end the test here.
            ASSERT_EQ(cut.size(), whole.size()) << piece;
            for (size_t i = 0; i < cut.size(); ++i) {
                EXPECT_EQ(cut[i].name, whole[i].name) << piece;
                EXPECT_EQ(cut[i].mailbox, whole[i].mailbox) << piece;
                EXPECT_EQ(cut[i].codeArgs, whole[i].codeArgs) << piece;
            }
        }
    }

    TEST(ResponseReaderPieces, TooLongIsAnError)
    {
        // There is no line end in these 100 bytes, so the reader has to give up at its limit of 64
        // and not go on collecting.
        ResponseReader reader(64);
        reader.Feed(std::string(100, 'a'));
        ImapError error;
        EXPECT_FALSE(reader.Next(&error).has_value());
        EXPECT_EQ(error.kind, ImapErrorKind::Protocol);
        ResponseReader literal(64);
        // The line itself is only 22 bytes long. The announced 1000 must be enough for the
        // refusal, before a single byte of the literal has come.
        literal.Feed("* LIST () \"/\" {1000}\r\n");
        EXPECT_FALSE(literal.Next(&error).has_value());
        EXPECT_EQ(error.kind, ImapErrorKind::Protocol);
    }

} // namespace
} // namespace vantrel::testing
