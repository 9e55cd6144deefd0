// Transfer decodings, uuencoded blocks, and the text of text parts: charsets, the fallback,
// line ends and format=flowed.
#include "mail/flowed_text.h"
#include "mail/mime_decode.h"
#include "mail/mime_message.h"
#include "mail/uu_blocks.h"
#include "mime_test_support.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Tests how mail bytes become text at three levels: the raw transfer decoders, called through
    // a function pointer; whole messages, parsed and then read by PartText; and the joining of
    // flowed lines alone. Each level has a table whose rows carry an input and the exact output
    // expected, and PrintTo makes a failing row print its name instead of its raw bytes. The
    // search for uuencoded blocks has a plain test, as one input there yields several results.
    // Rows share no state, so their order does not matter.
    struct DecodeCase {
        std::string name;
        std::string (*decode)(std::string_view);
        std::string input;
        std::string output;
    };

    void PrintTo(const DecodeCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class TransferDecoding : public ::testing::TestWithParam<DecodeCase> { };

    TEST_P(TransferDecoding, Bytes)
    {
        const DecodeCase& c = GetParam();
        EXPECT_EQ(c.decode(c.input), c.output);
    }

    // Base64 skips foreign bytes and a lone pad, but a full "==" ends the data. In "YWJjZ" the
    // last character holds six bits, too few for a byte, so it is dropped. A uuencoded line starts
    // with its length: ',' is 44, less 32 gives 12 bytes. UuCutLine has characters for only six,
    // and zeros fill the rest. Expected values holding zero bytes need an explicit length, or the
    // literal would end at the first one.
    INSTANTIATE_TEST_SUITE_P(Mime, TransferDecoding,
        ::testing::Values(DecodeCase { "Base64Lines", DecodeBase64, "aGVsbG8g\r\nd29ybGQ=\r\n", "hello world" },
            DecodeCase { "Base64Junk", DecodeBase64, "aG!V*sb\x01G8", "hello" },
            DecodeCase { "Base64MissingPadding", DecodeBase64, "YWJjZA", "abcd" },
            DecodeCase { "Base64StopsAfterPadding", DecodeBase64, "YQ==YWJj", "a" },
            DecodeCase { "Base64StrayPadKeepsGoing", DecodeBase64, "YW=Jj", "abc" },
            DecodeCase { "Base64StrayLastChar", DecodeBase64, "YWJjZ", "abc" },
            DecodeCase { "Base64AllBytes", DecodeBase64, "AP/+gA==", std::string("\x00\xff\xfe\x80", 4) },
            DecodeCase { "QpEscapesBothCases", DecodeQuotedPrintable, "a=3Db=3d=C3=A9", "a=b=\xC3\xA9" },
            DecodeCase { "QpSoftBreaks", DecodeQuotedPrintable, "one=\r\ntwo=\nthree=  \r\nfour", "onetwothreefour" },
            DecodeCase { "QpBadEscapesKept", DecodeQuotedPrintable, "=ZZ =4 end=", "=ZZ =4 end" },
            DecodeCase { "QpHardBreaksKept", DecodeQuotedPrintable, "a  \r\nb\n", "a  \r\nb\n" },
            DecodeCase { "Uuencoded", DecodeUuencoded, "begin 644 a\n,:&5L;&\\@=V]R;&0*\n`\nend\n", "hello world\n" },
            DecodeCase {
                "UuCutLine", DecodeUuencoded, "begin 644 a\r\n,:&5L;&\\@\r\n", std::string("hello \0\0\0\0\0\0", 12) },
            DecodeCase { "UuStopsAtEnd", DecodeUuencoded, "begin 644 a\n#86)C\nend\n#86)C\n", "abc" }),
        CaseName());

    TEST(UuBlocks, FoundWithTheirRangeAndName)
    {
        const std::string text = "see\nbegin 644 my file.txt\n#86)C\n`\nend\nafter\nbegin 644 x\nno data\n"
                                 "begin 0755 tail.bin\n#86)C\n";
        const std::vector<UuBlock> blocks = FindUuBlocks(text);
        // Stops the test here on a wrong count, since the lines below index both blocks. The
        // "begin 644 x" line, with no data after it, must not count as a block.
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].name, "my file.txt");
        // The range is half-open and takes in the begin line, the end line and its line break.
        EXPECT_EQ(
            text.substr(blocks[0].begin, blocks[0].end - blocks[0].begin), "begin 644 my file.txt\n#86)C\n`\nend\n");
        EXPECT_EQ(blocks[1].name, "tail.bin");
        // Without an end line the block runs to the end of the text.
        EXPECT_EQ(blocks[1].end, text.size());
        // A begin line needs a name, and a mode of more than two digits: 644 and 0755 pass, 64
        // does not.
        EXPECT_TRUE(FindUuBlocks("begin 644\n#86)C\nend\n").empty());
        EXPECT_TRUE(FindUuBlocks("begin 64 a\n#86)C\nend\n").empty());
    }

    struct TextCase {
        std::string name;
        std::string message;
        std::string text;
        // Used where the part declares no charset or an unknown one, and its bytes are not UTF-8.
        std::string fallback = "WINDOWS-1252";
    };

    void PrintTo(const TextCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class TextOfPart : public ::testing::TestWithParam<TextCase> { };

    TEST_P(TextOfPart, Utf8WithLineFeeds)
    {
        const TextCase& c = GetParam();
        // The part holds offsets, not text, so PartText must get the same bytes that were parsed.
        const MimePart part = ParseMime(Bytes(c.message));
        EXPECT_EQ(PartText(part, Bytes(c.message), c.fallback), c.text);
    }

    // A message that starts with a line break has an empty header. The literal in BadUtf8Replaced
    // is split because "\xffb" would read as one escape. In Flowed, "three " ends softly and "
    // four" loses one stuffed space, which leaves two spaces between the words.
    INSTANTIATE_TEST_SUITE_P(Mime, TextOfPart,
        ::testing::Values(TextCase { "Latin1", "Content-Type: text/plain; charset=iso-8859-1\r\n\r\ncaf\xe9\r\nx\r\n",
                              "caf\u00e9\nx\n" },
            TextCase { "LoneCarriageReturn", "\nab\rcd\r\n", "ab\ncd\n" },
            TextCase { "CarriageReturnsAtBothEnds", "\n\rab\r\r\ncd\r", "\nab\n\ncd\n" },
            TextCase { "QuotedPrintableUtf8",
                "Content-Type: text/plain; charset=\"UTF-8\"\nContent-Transfer-Encoding: "
                "quoted-printable\n\n=E2=82=AC=\n1\n",
                "\u20ac1\n" },
            TextCase { "UndeclaredUtf8", "\ncaf\xc3\xa9", "caf\u00e9" },
            TextCase { "UndeclaredFallback", "\ncaf\xe9", "caf\u00e9" },
            TextCase { "UndeclaredOtherFallback", "\n\xe0\xe1", "\u0430\u0431", "WINDOWS-1251" },
            TextCase {
                "UnknownCharsetFallback", "Content-Type: text/plain; charset=x-none\n\n\x93q\x94", "\u201cq\u201d" },
            TextCase {
                "DeclaredAsciiButUtf8", "Content-Type: text/plain; charset=us-ascii\n\ncaf\xc3\xa9", "caf\u00e9" },
            TextCase { "BadUtf8Replaced",
                "Content-Type: text/plain; charset=utf-8\n\na\xff"
                "b\xc3\xa9",
                "a\ufffdb\u00e9" },
            TextCase { "KoiR", "Content-Type: text/plain; charset=koi8-r\n\n\xf0\xd2\xc9", "\u041f\u0440\u0438" },
            TextCase { "Flowed", "Content-Type: text/plain; format=flowed\n\nOne \ntwo\n\nthree \n  four\n",
                "One two\n\nthree  four\n" },
            TextCase {
                "FlowedDelSp", "Content-Type: text/plain; format=Flowed; delsp=yes\n\nlong wo \nrd\n", "long word\n" }),
        CaseName());

    struct FlowedCase {
        std::string name;
        std::string text;
        bool delSp;
        std::string joined;
    };

    void PrintTo(const FlowedCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class Flowed : public ::testing::TestWithParam<FlowedCase> { };

    TEST_P(Flowed, Joined)
    {
        const FlowedCase& c = GetParam();
        EXPECT_EQ(JoinFlowed(c.text, c.delSp), c.joined);
    }

    // A line joins the next only at equal quote depth, and then the second line's marks go: ">> a
    // " and ">> b" give ">> a b". The separator "-- " ends in a space yet neither joins nor is
    // joined.
    INSTANTIATE_TEST_SUITE_P(Mime, Flowed,
        ::testing::Values(FlowedCase { "Fixed", "a\nb\n", false, "a\nb\n" },
            FlowedCase { "SoftJoins", "a \nb \nc\n", false, "a b c\n" },
            FlowedCase { "DelSp", "a \nb\n", true, "ab\n" },
            FlowedCase { "QuoteDepthChangeEndsParagraph", "> a \n>> b\nc\n", false, "> a \n>> b\nc\n" },
            FlowedCase { "QuotedJoin", ">> a \n>> b\n", false, ">> a b\n" },
            FlowedCase { "SpaceStuffing", "  From me\n", false, " From me\n" },
            FlowedCase { "SignatureSeparator", "text \n-- \nme\n", false, "text \n-- \nme\n" },
            FlowedCase { "SoftLastLine", "a ", false, "a " }),
        CaseName());

} // namespace
} // namespace vantrel::testing
