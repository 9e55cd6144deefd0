// UTF-8 checks, the Windows-1252 reading of raw bytes, case folding, charset names and the
// conversion of every charset that mail clients label their headers with.
#include "mail/charset.h"
#include "mail/utf8.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Checks the text conversions against fixed byte strings. The table drives ConvertToUtf8 with
    // a charset label as a mail might spell it, and an empty utf8 means that the conversion must
    // fail. The plain tests below cover the steps around it: bringing labels to one canonical
    // name, telling valid UTF-8 from invalid, reading unlabelled header bytes, and folding single
    // code points. Those tests loop over rows and name the current row in a trace, since their
    // failures would otherwise all point at the same line.
    struct ConversionCase {
        std::string name;
        std::string charset;
        std::string bytes;
        std::optional<std::string> utf8;
    };

    void PrintTo(const ConversionCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class Conversion : public ::testing::TestWithParam<ConversionCase> { };

    TEST_P(Conversion, ToUtf8)
    {
        // The marker shows both sides of the contract: a successful conversion replaces what was
        // in the string, and a failed one leaves it as it was, with no partly converted text.
        std::string out = "untouched";
        const bool converted = ConvertToUtf8(GetParam().charset, GetParam().bytes, &out);
        EXPECT_EQ(converted, GetParam().utf8.has_value());
        EXPECT_EQ(out, GetParam().utf8.value_or("untouched"));
    }

    // One character arrives by several routes: 82 A0 in Shift_JIS, A4 A2 in EUC-JP and 24 22
    // between ISO-2022-JP escapes all give U+3042. After ESC ( J the backslash and tilde become
    // the yen sign and overline, while the line feed stays. One bad byte fails the whole text, as
    // "a\x81" in cp1252 shows. In GB18030, 81 30 81 30 is U+0080 and 90 30 81 30 is U+10000, the
    // first code point beyond the basic plane.
    INSTANTIATE_TEST_SUITE_P(Charsets, Conversion,
        ::testing::Values(ConversionCase { "Utf8", "UTF-8", "caf\xC3\xA9", "caf\xC3\xA9" },
            ConversionCase { "UsAscii", "us-ascii", "plain", "plain" },
            ConversionCase { "Latin1", "latin1", "caf\xE9", "caf\xC3\xA9" },
            ConversionCase { "Iso8859_2", "ISO-8859-2", "\xB1", "\xC4\x85" },
            ConversionCase { "Iso8859_15Euro", "iso_8859-15", "\xA4", "\xE2\x82\xAC" },
            ConversionCase { "Iso8859_16", "ISO-8859-16", "\xA1", "\xC4\x84" },
            ConversionCase { "Iso8859_14", "iso-8859-14", "\xA1\x80", "\xE1\xB8\x82\xC2\x80" },
            ConversionCase { "Iso8859_10", "latin6", "\xBD", "\xE2\x80\x95" },
            ConversionCase { "Cp1252Euro", "cp1252", "\x80", "\xE2\x82\xAC" },
            ConversionCase { "Cp1252Unassigned", "cp1252", "a\x81", std::nullopt },
            ConversionCase { "Iso8859_7Euro", "iso-8859-7", "\xA4", "\xE2\x82\xAC" },
            ConversionCase { "Koi8UBoxDrawing", "koi8-u", "\xAE", "\xE2\x95\x9D" },
            ConversionCase { "Windows1251", "windows-1251", "\xC0", "\xD0\x90" },
            ConversionCase { "Windows1258", "x-cp1258", "\xC0", "\xC3\x80" },
            ConversionCase { "Koi8R", "koi8-r", "\xC1", "\xD0\xB0" },
            ConversionCase { "Koi8U", "KOI8-U", "\xA4", "\xD1\x94" },
            ConversionCase { "ShiftJis", "Shift_JIS", "\x82\xA0", "\xE3\x81\x82" },
            ConversionCase { "XSjis", "x-sjis", "\x82\xA0", "\xE3\x81\x82" },
            ConversionCase { "Iso2022Jp", "iso-2022-jp", "\x1B$B$\"\x1B(B", "\xE3\x81\x82" },
            ConversionCase { "Iso2022JpWaveDash", "iso-2022-jp", "\x1B$B!A\x1B(B", "\xE3\x80\x9C" },
            ConversionCase { "Iso2022JpRoman", "iso-2022-jp", "\x1B(J\\~\n", "\xC2\xA5\xE2\x80\xBE\n" },
            ConversionCase { "Iso2022JpUnknownEscapeIsText", "iso-2022-jp", "\x1B$Aa", "\x1B$Aa" },
            ConversionCase { "Iso2022JpUserRow", "iso-2022-jp", "\x1B$Bu!", std::nullopt },
            ConversionCase { "Iso2022JpCutShort", "iso-2022-jp", "\x1B$B$", std::nullopt },
            ConversionCase { "EucJp", "EUC-JP", "\xA4\xA2", "\xE3\x81\x82" },
            ConversionCase { "Gb2312", "gb2312", "\xC4\xE3", "\xE4\xBD\xA0" },
            ConversionCase { "Gbk", "GBK", "\x81\x40", "\xE4\xB8\x82" },
            ConversionCase { "Gb18030FourByte", "GB18030", "\x81\x30\x81\x30", "\xC2\x80" },
            ConversionCase { "Gb18030TwoByte", "GB18030", "a\xC4\xE3\xA6\xD9", "a\xE4\xBD\xA0\xEF\xB8\x90" },
            ConversionCase { "Gb18030Supplementary", "GB18030", "\x90\x30\x81\x30", "\xF0\x90\x80\x80" },
            ConversionCase { "Gb18030Unassigned", "GB18030", "\x84\x31\x82\x36", std::nullopt },
            ConversionCase { "Big5", "big5", "\xA4\x40", "\xE4\xB8\x80" },
            ConversionCase { "EucKr", "euc-kr", "\xB0\xA1", "\xEA\xB0\x80" },
            ConversionCase { "KsC5601", "ks_c_5601-1987", "\xB0\xA1", "\xEA\xB0\x80" },
            ConversionCase { "UnknownCharset", "x-user-defined", "abc", std::nullopt },
            ConversionCase { "InvalidUtf8", "utf-8", "\xFF", std::nullopt },
            ConversionCase { "HighByteInAscii", "us-ascii", "\x80", std::nullopt },
            ConversionCase { "TruncatedShiftJis", "shift_jis", "\x82", std::nullopt }),
        CaseName());

    TEST(CharsetNames, AliasesMeetOneName)
    {
        // Case does not count, underscores may stand for hyphens, and a leading "x-" is skipped
        // even when doubled. An empty result means that the label is not known, as for the numbers
        // just outside a family, such as iso-8859-17 and cp1259.
        const std::pair<const char*, const char*> rows[] = { { "LATIN1", "ISO-8859-1" }, { "iso8859-9", "ISO-8859-9" },
            { "ISO_8859-11", "ISO-8859-11" }, { "iso-8859-12", "" }, { "iso-8859-17", "" },
            { "windows-1250", "WINDOWS-1250" }, { "cp1259", "" }, { "MS_Kanji", "CP932" }, { "X-EUC-JP", "EUC-JP" },
            { "x-x-big5", "CP950" }, { "UTF8", "UTF-8" }, { "", "" }, { "utf-7", "" } };
        for (const auto& [alias, canonical] : rows) {
            SCOPED_TRACE(alias);
            EXPECT_EQ(CanonicalCharset(alias), canonical);
        }
    }

    TEST(Utf8, ValidatesSequences)
    {
        // The refused rows are, in order, two overlong forms (of NUL and of the slash), the
        // surrogate U+D800, U+110000 just past the last code point, a sequence cut short and a
        // lone continuation byte. The last row, U+10FFFF, is the highest value allowed.
        const std::pair<std::string, bool> rows[] = { { "", true }, { "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true },
            { "\xC0\x80", false }, { "\xE0\x80\xAF", false }, { "\xED\xA0\x80", false }, { "\xF4\x90\x80\x80", false },
            { "\xE2\x82", false }, { "\x80", false }, { "\xF4\x8F\xBF\xBF", true } };
        for (const auto& [text, valid] : rows) {
            // Prints the bytes that are not valid text as escapes, so the trace stays readable.
            SCOPED_TRACE(::testing::PrintToString(text));
            EXPECT_EQ(IsValidUtf8(text), valid);
        }
    }

    TEST(Utf8, RawHeaderBytesFallBackToWindows1252)
    {
        EXPECT_EQ(RawHeaderTextToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
        // E9 at the end is not valid UTF-8, so the whole text is read as Windows-1252. Byte 81 has
        // no character there and becomes U+0081, whereas ConvertToUtf8 with cp1252 refuses it.
        EXPECT_EQ(RawHeaderTextToUtf8("\x80\x81\x9F caf\xE9"), "\xE2\x82\xAC\xC2\x81\xC5\xB8 caf\xC3\xA9");
        EXPECT_EQ(Windows1252ToUtf8("\x93quoted\x94"), "\xE2\x80\x9Cquoted\xE2\x80\x9D");
    }

    TEST(Utf8, SimpleCaseFolding)
    {
        // The rows sit where a fixed offset goes wrong. D7 is a sign among capitals and stays; 178
        // folds down to FF; B5 moves to the Greek mu; both 3A3 and the final sigma 3C2 give 3C3.
        // In Latin Extended-A the capital is even at 100 but odd at 139 and 17D. DF and 130 have
        // no single-character folding and stay as they are.
        const std::pair<char32_t, char32_t> rows[] = { { U'A', U'a' }, { U'z', U'z' }, { 0xC9, 0xE9 }, { 0xD7, 0xD7 },
            { 0xDE, 0xFE }, { 0xDF, 0xDF }, { 0x178, 0xFF }, { 0xB5, 0x3BC }, { 0x100, 0x101 }, { 0x130, 0x130 },
            { 0x139, 0x13A }, { 0x17D, 0x17E }, { 0x3A3, 0x3C3 }, { 0x3C2, 0x3C3 }, { 0x42F, 0x44F }, { 0x401, 0x451 },
            { 0x4E00, 0x4E00 } };
        for (const auto& [upper, folded] : rows) {
            // C++20 streams do not accept char32_t, so the code point is traced as a number.
            SCOPED_TRACE(static_cast<uint32_t>(upper));
            EXPECT_EQ(SimpleCaseFold(upper), folded);
        }
    }

} // namespace
} // namespace vantrel::testing
