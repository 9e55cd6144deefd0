// The search box's matcher against the plain definition: folded searchable text, then find. Every
// message of the table is tried with every query, so each way through the matcher (ASCII where it
// lies, undone transfer encodings, UTF-8 folded, converted charsets, flowed text, HTML, queries
// with line ends) meets texts that match and texts that do not.
#include "mail/mime_message.h"
#include "mail/text_search.h"
#include "mime_test_support.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vantrel::testing {
namespace {

    const std::vector<std::string> kMessages = {
        // Plain ASCII with CRLF line ends, in two cases.
        "From: Anna <anna@x>\r\nSubject: Minutes\r\n\r\nThe MEETING is on Friday.\r\nBring the AAAB report.\r\n",
        // Quoted-printable UTF-8 with accents and a soft line break inside a word.
        "Subject: plain\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
        "Le caf=C3=A9 est fer=\nm=C3=A9. Stra=C3=9Fe\n",
        // Base64 of ASCII text, and base64 of Latin-1 text.
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: base64\n\n"
        "SGlkZGVuIGluIEJhc2U2NA==\n--b\nContent-Type: text/plain; charset=iso-8859-1\n"
        "Content-Transfer-Encoding: base64\n\nTmHvdmUgY2Fm6Q==\n--b--\n",
        // Undeclared 8-bit text that is not UTF-8 (read as Windows-1252).
        "Subject: old\n\nGr\xfc\xdf aus M\xfcnchen, na\xefve\n",
        // Bytes that would be valid UTF-8, in a charset that reads them otherwise.
        "Content-Type: text/plain; charset=iso-8859-1\n\nMojibake caf\xc3\xa9\n",
        // ASCII bytes that stand for something else in their charset.
        "Content-Type: text/plain; charset=iso-2022-jp\n\n\x1b$B$3$s$K$A$O\x1b(B hello\n",
        // Flowed text: a soft break joins the lines, which the raw bytes do not.
        "Content-Type: text/plain; format=flowed\n\nsee you \ntomorrow morning\n",
        // HTML with entities and tags inside words; an attachment's text and an attached message.
        "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/html\n\n"
        "<p>Caf&eacute; <b>bo</b>ld &amp; more</p>\n--m\nContent-Type: text/plain\n"
        "Content-Disposition: attachment; filename=a.txt\n\nsecret words\n--m\nContent-Type: message/rfc822\n\n"
        "Subject: inner\n\ninner text\n--m--\n",
        // Encoded words in the heading, and a body that is empty.
        "From: =?iso-8859-1?q?J=F6rg?= <j@x>\nTo: Team <team@x>\nSubject: =?utf-8?b?w4ljaGVj?=\n\n",
    };

    const std::vector<std::string> kQueries = {
        "meeting",
        "MEETING",
        "friday.",
        "aab",
        "aaab report",
        "bring the aaab report.",
        "x",
        "report.\r\nbring",
        "café",
        "CAFE",
        "ferme",
        "fer=",
        "strasse",
        "STRASSE",
        "hidden in base64",
        "naive cafe",
        "gruss",
        "münchen",
        "cafa",
        "hello",
        "$3$s",
        "you tomorrow",
        "you \ntomorrow",
        "bold & more",
        "&amp;",
        "secret",
        "inner",
        "jörg",
        "team@x",
        "echec",
        "anna <anna@x>",
        "minutes\nthe",
        "\n",
        "zzz",
        "friday meeting",
        "\"friday meeting\"",
        "report aaab \"on friday\"",
        "inner a.txt",
        "é",
        "ß",
    };

    TEST(TextSearch, AgreesWithTheFoldedSearchableText)
    {
        for (const std::string& message : kMessages) {
            const std::string text = SearchableText(ParseMime(Bytes(message)), Bytes(message));
            for (const std::string& query : kQueries) {
                TextSearch search(query);
                const std::vector<std::string> terms = SearchTerms(query);
                const bool expected = std::all_of(terms.begin(), terms.end(),
                    [&](const std::string& term) { return text.find(term) != std::string::npos; });
                EXPECT_EQ(search.Matches(Bytes(message)), expected) << "query \"" << query << "\" in:\n" << message;
            }
        }
    }

    // The table above must reach the matcher's paths with matches, not only misses.
    TEST(TextSearch, FindsWhatTheTableHolds)
    {
        const std::vector<std::pair<std::string, size_t>> found = {
            { "aab", 0 },
            { "ferme", 1 },
            { "strasse", 1 },
            { "hidden in base64", 2 },
            { "naive cafe", 2 },
            { "gruss", 3 },
            { "cafa", 4 },
            { "you tomorrow", 6 },
            { "bold & more", 7 },
            { "echec", 8 },
        };
        for (const auto& [query, message] : found)
            EXPECT_TRUE(TextSearch(query).Matches(Bytes(kMessages[message]))) << query;
        EXPECT_FALSE(TextSearch("café").Matches(Bytes(kMessages[4])));
        EXPECT_FALSE(TextSearch("$3$s").Matches(Bytes(kMessages[5])));
        EXPECT_FALSE(TextSearch("secret").Matches(Bytes(kMessages[7])));
        EXPECT_TRUE(TextSearch("").Matches(Bytes(kMessages[0])));
    }

    struct QueryCase {
        std::string name;
        std::string query;
        size_t message; // in kMessages
        bool found;
    };

    void PrintTo(const QueryCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    struct Queries : ::testing::TestWithParam<QueryCase> { };

    // Every word must be found, in any order and anywhere; a phrase in double quotes as it stands.
    TEST_P(Queries, EveryWordMatchesAndAQuotedPhraseStaysAPhrase)
    {
        EXPECT_EQ(TextSearch(GetParam().query).Matches(Bytes(kMessages[GetParam().message])), GetParam().found);
    }

    INSTANTIATE_TEST_SUITE_P(Words, Queries,
        ::testing::Values(QueryCase { "WordsInAnyOrder", "friday meeting", 0, true },
            QueryCase { "WordsInHeadingAndBody", "minutes  AAAB", 0, true },
            QueryCase { "OneWordMissing", "meeting zzz", 0, false },
            QueryCase { "PhraseAsItStands", "\"the meeting is\"", 0, true },
            QueryCase { "PhraseOutOfOrder", "\"friday meeting\"", 0, false },
            QueryCase { "PhraseAndWord", "anna \"bring the\"", 0, true },
            QueryCase { "UnclosedQuote", "\"aaab report", 0, true }, QueryCase { "AttachmentName", "a.txt", 7, true },
            QueryCase { "AttachedMessageText", "inner text", 7, true },
            QueryCase { "AttachedMessageSubject", "subject inner", 7, false },
            QueryCase { "AttachmentTextStaysUnsearched", "secret", 7, false },
            QueryCase { "AccentsFoldedInEachWord", "CAFE ferme", 1, true }),
        CaseName());

} // namespace
} // namespace vantrel::testing
