/*
 * Checks the conversion of UTF-8 text to UTF-16 bytes against a table of expected code units, and
 * then the way back. Each row's units are written out low byte first through Append16 and compared
 * with what Utf16 returns.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pst/pst_bytes.h"

namespace vantrel::pst {
namespace {

    struct Utf16Case {
        const char* name;
        std::string utf8;
        std::vector<uint16_t> units;
    };

    // Cases are shown by name, not as the bytes of their row.
    void PrintTo(const Utf16Case& c, std::ostream* out)
    {
        *out << c.name;
    }

    class Utf16Conversion : public ::testing::TestWithParam<Utf16Case> { };

    TEST_P(Utf16Conversion, GivesTheCodeUnitsLittleEndian)
    {
        Bytes expected;
        for (uint16_t unit : GetParam().units)
            Append16(expected, unit);
        EXPECT_EQ(Utf16(GetParam().utf8), expected);
    }

    // U+1F4BC less 0x10000 is 0xF4BC, whose upper bits give 0xD83D and lower ten 0xDCBC. A stray
    // byte and a cut sequence each become one 0xFFFD. Literals are split before letters such as
    // "a" because a hex escape would take them in as further digits.
    const Utf16Case kUtf16Cases[] = {
        { "Empty", "", {} },
        { "Ascii", "Re: hi", { 'R', 'e', ':', ' ', 'h', 'i' } },
        { "TwoAndThreeBytes", "\xC3\xA9\xE2\x82\xAC!", { 0xE9, 0x20AC, '!' } },
        { "Surrogates", "a\xF0\x9F\x92\xBC", { 'a', 0xD83D, 0xDCBC } },
        { "EightAscii", "abcdefgh", { 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h' } },
        { "SevenAsciiThenAccent", "abcdefg\xC3\xA9", { 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0xE9 } },
        { "AccentThenNineAscii",
            "\xC3\xA9"
            "abcdefghi",
            { 0xE9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i' } },
        { "AsciiRunsAroundAnAccent",
            "abcdefgh\xC3\xA9"
            "ijklmnopq",
            { 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xE9, 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q' } },
        { "InvalidBytes",
            "\xFF"
            "a\xC3",
            { 0xFFFD, 'a', 0xFFFD } },
    };

    // GoogleTest builds the test's name from this, so row names must be unique and made of
    // letters, digits or underscores.
    INSTANTIATE_TEST_SUITE_P(Cases, Utf16Conversion, ::testing::ValuesIn(kUtf16Cases),
        [](const ::testing::TestParamInfo<Utf16Case>& c) { return std::string(c.param.name); });

    TEST(Utf16Conversion, RoundTripsThroughUtf8)
    {
        // Mixes sequences of one to four bytes, all valid, since invalid bytes become 0xFFFD and
        // could not come back.
        const std::string text = "Gr\xC3\xBC\xC3\x9F"
                                 "e \xF0\x9F\x8E\xAF \xE2\x80\x94 plain";
        EXPECT_EQ(Utf8FromUtf16(Utf16(text)), text);
    }

} // namespace
} // namespace vantrel::pst
