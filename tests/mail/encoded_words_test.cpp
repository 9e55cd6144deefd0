// RFC 2047 encoded words: both encodings, charsets, the whitespace between adjacent words,
// and words that must be left as they stand.
#include "mail/encoded_words.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    struct WordsCase {
        std::string name;
        std::string text;
        std::string decoded;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // WordsCase. Without it a failing case would be shown as a dump of the struct's bytes.
    void PrintTo(const WordsCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class EncodedWords : public ::testing::TestWithParam<WordsCase> { };

    TEST_P(EncodedWords, Decode)
    {
        EXPECT_EQ(DecodeEncodedWords(GetParam().text), GetParam().decoded);
    }

    INSTANTIATE_TEST_SUITE_P(Decoded, EncodedWords,
        ::testing::Values(WordsCase { "PlainText", "Re: meeting = notes?", "Re: meeting = notes?" },
            WordsCase { "QuotedLatin1", "=?iso-8859-1?q?caf=E9?=", "caf\xC3\xA9" },
            WordsCase { "QUnderscoreIsSpace", "=?UTF-8?Q?a_b=5F?=", "a b_" },
            WordsCase { "Base64", "=?utf-8?B?w6k=?=", "\xC3\xA9" },
            WordsCase { "Base64LowerCaseWithoutPadding", "=?utf-8?b?w6k?=", "\xC3\xA9" },
            WordsCase { "AdjacentWordsJoin", "=?utf-8?q?a?= \r\n\t =?utf-8?q?b?=", "ab" },
            WordsCase { "TextBetweenWordsKept", "=?utf-8?q?a?= and =?utf-8?q?b?=", "a and b" },
            WordsCase { "SpaceBeforeTextKept", "Re: =?utf-8?q?a?= b", "Re: a b" },
            WordsCase { "LanguageSuffix", "=?utf-8*en-us?q?hi?=", "hi" },
            WordsCase { "NoSpaceAroundWord", "Re:=?utf-8?q?x?=!", "Re:x!" },
            WordsCase { "ShiftJis", "=?shift_jis?B?gqA=?=", "\xE3\x81\x82" },
            WordsCase { "Iso2022Jp", "=?ISO-2022-JP?B?GyRCJCIbKEI=?=", "\xE3\x81\x82" },
            WordsCase { "Koi8R", "=?koi8-r?Q?=C1?=", "\xD0\xB0" },
            WordsCase { "EmptyText",
                "a=?utf-8?q?"
                "?=b",
                "ab" }),
        CaseName());

    // A word that fails must come back byte for byte, and the space after it stays, since it no
    // longer lies between two decoded words; a good word after it is still decoded. In
    // Base64OneCharLeft, w6kA is a full group of four and the lone B carries 6 bits, too few for a
    // byte, so the whole word is refused rather than cut short.
    INSTANTIATE_TEST_SUITE_P(LeftAsTheyStand, EncodedWords,
        ::testing::Values(WordsCase { "UnknownCharset", "=?x-unknown?q?a?= =?utf-8?q?b?=", "=?x-unknown?q?a?= b" },
            WordsCase { "BadBase64", "=?utf-8?b?w6k*?=", "=?utf-8?b?w6k*?=" },
            WordsCase { "Base64OneCharLeft", "=?utf-8?b?w6kAB?=", "=?utf-8?b?w6kAB?=" },
            WordsCase { "BadQEscape", "=?utf-8?q?=ZZ?=", "=?utf-8?q?=ZZ?=" },
            WordsCase { "UnknownEncoding", "=?utf-8?x?abc?=", "=?utf-8?x?abc?=" },
            WordsCase { "SpaceInside", "=?utf-8?q?a b?=", "=?utf-8?q?a b?=" },
            WordsCase { "InvalidBytesForCharset", "=?utf-8?q?=FF?=", "=?utf-8?q?=FF?=" },
            WordsCase { "Unterminated", "=?utf-8?q?abc", "=?utf-8?q?abc" },
            WordsCase { "EmptyCharset", "=??q?abc?=", "=??q?abc?=" },
            WordsCase { "SpaceAfterBadWordKept", "=?utf-8?q?=ZZ?= =?utf-8?q?b?=", "=?utf-8?q?=ZZ?= b" }),
        CaseName());

} // namespace
} // namespace vantrel::testing
