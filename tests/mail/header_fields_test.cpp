// Reading Date, From, Subject and Message-ID from a header: line ends, folding, the end of
// the header, raw 8-bit text, damage, and the bounds of the span.
#include "mail/header_fields.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::testing {
namespace {

    // The span only views the text's bytes, so the string behind it must outlive each use of the
    // result.
    std::span<const unsigned char> Bytes(std::string_view text)
    {
        return { reinterpret_cast<const unsigned char*>(text.data()), text.size() };
    }

    struct HeaderCase {
        std::string name;
        std::string message;
        std::optional<int64_t> date;
        std::string from;
        std::string subject;
        std::string messageId;
    };

    void PrintTo(const HeaderCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class HeaderReading : public ::testing::TestWithParam<HeaderCase> { };

    TEST_P(HeaderReading, Fields)
    {
        const HeaderCase& c = GetParam();
        // A copy of exactly the message's size, so that a read past it is caught under AddressSanitizer.
        const std::vector<unsigned char> exact(c.message.begin(), c.message.end());
        const HeaderFields fields = ReadHeaderFields(exact);
        EXPECT_EQ(fields.date, c.date);
        EXPECT_EQ(fields.from, c.from);
        EXPECT_EQ(fields.subject, c.subject);
        EXPECT_EQ(fields.messageId, c.messageId);
    }

    constexpr int64_t kMay14 = 1052915400;

    // Unfolding removes just the line end: the tab and the two spaces of the folded row stay
    // inside the value, while whitespace at its end is trimmed. A line holding a single space
    // continues the field before it, but a line that is no field ends the header, so in
    // SpaceBeforeColonIsNoField the Message-ID after it is not read. Message-ID is also the one
    // text field whose encoded words stay undecoded. Binary passes its length of 7 because its
    // first byte is a null, which would otherwise end the string at once.
    INSTANTIATE_TEST_SUITE_P(Headers, HeaderReading,
        ::testing::Values(HeaderCase { "AllFieldsCrlf",
                              "Date: Wed, 14 May 2003 12:30:00 +0000\r\nFrom: Ann <ann@example.org>\r\nSubject: Hi\r\n"
                              "Message-ID: <1@example.org>\r\n\r\nbody\r\n",
                              kMay14, "Ann <ann@example.org>", "Hi", "<1@example.org>" },
            HeaderCase { "LfAndOddCase", "SUBJECT: Hi\nmessage-id:<2@x>\nfrom:ann@x\n\n", {}, "ann@x", "Hi", "<2@x>" },
            HeaderCase { "FoldedKeepsTheWhitespace", "Subject: one\r\n\ttwo\r\n  three  \r\n\r\n", {}, "",
                "one\ttwo  three", "" },
            HeaderCase { "FoldedDate", "Date: Wed, 14 May 2003\r\n 12:30:00 +0000\r\n\r\n", kMay14, "", "", "" },
            HeaderCase { "FirstOccurrenceCounts",
                "Subject: first\nSubject: second\nDate: 1 Jan 2000 00:00 +0000\n"
                "Date: Wed, 14 May 2003 12:30:00 +0000\n\n",
                946684800, "", "first", "" },
            HeaderCase { "EmptyLineEndsHeader", "Subject: x\r\n\r\nFrom: body@x\r\n", {}, "", "x", "" },
            HeaderCase { "WhitespaceLineIsContinuation", "Subject: x\n \nFrom: a@x\n\n", {}, "a@x", "x", "" },
            HeaderCase { "NonFieldLineEndsHeader", "Subject: x\r\nnot a field\r\nFrom: a@x\r\n\r\n", {}, "", "x", "" },
            HeaderCase {
                "SpaceBeforeColonIsNoField", "From: a@x\nSubject : x\nMessage-ID: <3@x>\n\n", {}, "a@x", "", "" },
            HeaderCase {
                "EnvelopeLineSkipped", "From ann@x Wed May 14 12:30:00 2003\nSubject: x\n\n", {}, "", "x", "" },
            HeaderCase { "LeadingContinuationIgnored", " stray\nSubject: x\n\n", {}, "", "x", "" },
            HeaderCase { "Raw8BitIsWindows1252", "Subject: caf\xE9 \x93ok\x94\n\n", {}, "",
                "caf\xC3\xA9 \xE2\x80\x9Cok\xE2\x80\x9D", "" },
            HeaderCase { "RawUtf8Kept", "Subject: caf\xC3\xA9\n\n", {}, "", "caf\xC3\xA9", "" },
            HeaderCase { "EncodedWordsDecoded",
                "From: =?iso-8859-1?Q?J=F6rg?= <j@x>\nSubject: =?utf-8?B?w6k=?= =?utf-8?Q?t=C3=A9?=\n"
                "Message-ID: <=?utf-8?q?x?=@y>\n\n",
                {}, "J\xC3\xB6rg <j@x>", "\xC3\xA9t\xC3\xA9", "<=?utf-8?q?x?=@y>" },
            HeaderCase { "BadDateIsNone", "Date: soon\nSubject: x\n\n", {}, "", "x", "" },
            HeaderCase { "NoLineEndAtAll", "Subject: cut off", {}, "", "cut off", "" },
            HeaderCase { "NoHeader", "\r\nSubject: body\r\n", {}, "", "", "" },
            HeaderCase { "Empty", "", {}, "", "", "" },
            HeaderCase { "Binary", std::string("\0\xFF\x01:\n\x80\x81", 7), {}, "", "", "" }),
        CaseName());

    // Cuts the message after each byte, so the reader meets an end inside names, values, line ends
    // and the date. This shares its suite name with the fixture above without a clash, as the
    // parameterised tests are registered under Headers/HeaderReading.
    TEST(HeaderReading, EveryPrefixStaysInsideTheSpan)
    {
        const std::string message = "From: Ann <ann@example.org>\r\nSubject: meeting notes for May\r\n"
                                    "Date: Wed, 14 May 2003 12:30:00 +0000\r\n\r\nbody\r\n";
        const HeaderFields whole = ReadHeaderFields(Bytes(message));
        // Guards the loop below: a reader that returned nothing at all would pass each of its
        // checks, because an empty string starts with an empty string.
        ASSERT_EQ(whole.subject, "meeting notes for May");
        for (size_t length = 0; length <= message.size(); ++length) {
            SCOPED_TRACE(length);
            // A copy that ends where the prefix ends, rather than a shorter span over the message,
            // because a read past such a span would land in valid memory and go unnoticed.
            const std::vector<unsigned char> prefix(message.begin(), message.begin() + static_cast<ptrdiff_t>(length));
            const HeaderFields fields = ReadHeaderFields(prefix);
            EXPECT_TRUE(whole.subject.starts_with(fields.subject));
            EXPECT_TRUE(whole.from.starts_with(fields.from));
            // A cut value may be shorter, but a cut date must be missing or right. For example, a
            // date that ends at "12:3" must not be taken as 12:03.
            EXPECT_TRUE(!fields.date || fields.date == whole.date);
        }
    }

    TEST(HeaderReading, LooksNoFurtherThanTheBound)
    {
        std::string filler;
        // Each line adds 10 + 60 + 2 = 72 bytes, and the loop ends once the filler alone reaches
        // the bound. With the Subject line ahead of it, the From line therefore starts past the
        // bound and must be left unread, though Subject is still returned without the end of the
        // header having been seen.
        while (filler.size() < kMaxHeaderBytes)
            filler += "X-Filler: " + std::string(60, 'f') + "\r\n";
        const std::string early = "Subject: early\r\n" + filler + "From: late@x\r\n\r\n";
        const HeaderFields fields = ReadHeaderFields(Bytes(early));
        EXPECT_EQ(fields.subject, "early");
        EXPECT_EQ(fields.from, "");
    }

    TEST(HeaderBlock, LengthIncludesTheEmptyLine)
    {
        const std::pair<std::string, std::optional<size_t>> rows[] = { { "A: b\r\n\r\nbody", 8 }, { "A: b\n\nbody", 6 },
            { "\r\n", 2 }, { "\n", 1 }, { "A: b\r\n", std::nullopt }, { "A: b\r\n\r", std::nullopt },
            { "A: b\r\r\n\n", 8 }, { "", std::nullopt } };
        for (const auto& [text, length] : rows) {
            SCOPED_TRACE(::testing::PrintToString(text));
            EXPECT_EQ(HeaderBlockLength(Bytes(text)), length);
        }
    }

} // namespace
} // namespace vantrel::testing
