// Our own readers of the charsets that Windows lacks or reads otherwise give what glibc's
// iconv gives, over every code of those charsets. The reference is ConvertToUtf8, which is
// iconv in the Linux build only: CMake adds this file to that build's tests alone.
#include "mail/charset.h"
#include "mail/own_charsets.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

    using OwnReader = std::function<bool(std::string_view, std::string*)>;

    // One charset to sweep: the codes to try, and our reader to hold against iconv under the name
    // in charset. The codes come from a function, so the long lists are built when the test runs
    // and not when it is registered.
    struct SweepCase {
        std::string name;
        std::string charset;
        std::function<std::vector<std::string>()> codes;
        OwnReader own;
    };

    void PrintTo(const SweepCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    // A double-byte character through iconv, as the Windows build reads it through a code page.
    PairReader IconvPair(const char* charset)
    {
        // Captures the pointer, not the text, so the charset name must outlive the reader; the
        // callers pass literals.
        return [charset](unsigned char lead, unsigned char trail, std::string* out) {
            std::string utf8;
            const char pair[2] = { static_cast<char>(lead), static_cast<char>(trail) };
            if (!ConvertToUtf8(charset, std::string_view(pair, 2), &utf8))
                return false;
            // Appends, so characters already read into out stay. A refused pair returns before
            // this and leaves out untouched.
            out->append(utf8);
            return true;
        };
    }

    std::string Hex(std::string_view bytes)
    {
        std::string hex;
        for (char c : bytes) {
            constexpr char kDigits[] = "0123456789abcdef";
            // A plain char may be signed, and a byte such as 0xE9 would then shift to a negative
            // index. As unsigned it gives 'e' and then '9'.
            hex += kDigits[static_cast<unsigned char>(c) >> 4];
            hex += kDigits[static_cast<unsigned char>(c) & 15];
        }
        return hex;
    }

    std::vector<std::string> EveryByte()
    {
        std::vector<std::string> codes;
        for (int byte = 0; byte < 256; ++byte) {
            // The count and character form makes a string of length one even for byte 0.
            codes.emplace_back(1, static_cast<char>(byte));
        }
        return codes;
    }

    // Every JIS X 0208 cell after its escape, and the escapes' own edges.
    std::vector<std::string> JisCodes()
    {
        // Cases the loops below cannot make: escapes cut short, a switch between sets, a line end,
        // blank or 0x7F amid double-byte text, and a byte above ASCII.
        std::vector<std::string> codes = { "\x1B(J\\~a", "\x1B$@$\"", "a\x1B", "a\x1B(", "\x1B$(B$\"", "\x1B$B\n$\"",
            "\x1B$B\x1B$A$\"", "\x1B$B \x21", "\x1B$B$\x7F", "\x1B$B\x7F", "\x1B(I1", "\x80", "\x1B(B\x1B" };
        for (int lead = 0x21; lead <= 0x7E; ++lead) {
            for (int trail = 0x21; trail <= 0x7E; ++trail) {
                // Each code is converted by a call of its own, so it must carry its own escape.
                codes.push_back(std::string("\x1B$B") + static_cast<char>(lead) + static_cast<char>(trail));
            }
        }
        return codes;
    }

    // Writes a linear index as a four-byte code. The second and fourth bytes have 10 values from
    // 0x30 and the third has 126 from 0x81, so one step of the first byte is 10 * 126 * 10 = 12600
    // codes. Index 189000 gives 15, 0, 0, 0 and so 90 30 81 30, which is U+10000.
    std::string FourBytes(uint32_t index)
    {
        const char bytes[4] = { static_cast<char>(0x81 + index / 12600), static_cast<char>(0x30 + index / 1260 % 10),
            static_cast<char>(0x81 + index / 10 % 126), static_cast<char>(0x30 + index % 10) };
        return std::string(bytes, 4);
    }

    // Every two-byte code, every four-byte code of the first plane and past it, the ends of
    // the planes above, and codes cut short.
    std::vector<std::string> GbCodes()
    {
        std::vector<std::string> codes
            = { "\x80", "\xFF", "\x81", "\x81\x30", "\x81\x30\x81", "a\x81\x20", "\x81\x7F" };
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            // The range includes 0x7F, which is no trail byte, so refusals are compared as well.
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                codes.push_back({ static_cast<char>(lead), static_cast<char>(trail) });
            }
        }
        // Half-open ranges of FourBytes indexes. The second straddles 189000, where U+10000 lies.
        // The third runs from 50 codes before U+10FFFF, at 189000 + 0xFFFFF, to 50 past it.
        const std::pair<uint32_t, uint32_t> spans[]
            = { { 0, 40'000 }, { 187'700, 191'000 }, { 189'000 + 0xFFFFF - 50, 189'000 + 0x100000 + 50 } };
        for (const auto& [from, to] : spans) {
            for (uint32_t index = from; index < to; ++index) {
                codes.push_back(FourBytes(index));
            }
        }
        return codes;
    }

    class OwnCharsets : public ::testing::TestWithParam<SweepCase> { };

    TEST_P(OwnCharsets, ReadEveryCodeAsIconvDoes)
    {
        int differences = 0;
        for (const std::string& code : GetParam().codes()) {
            std::string expected;
            std::string own;
            const bool known = ConvertToUtf8(GetParam().charset, code, &expected);
            const bool ownKnown = GetParam().own(code, &own);
            // Both must accept or both refuse. The text counts only when both accept, so output
            // left by a refused code is ignored.
            if (known != ownKnown || (known && own != expected)) {
                // Counts each difference but prints only the first five, so that one wrong table
                // does not flood the log; the check after the loop reports the total.
                if (++differences <= 5)
                    ADD_FAILURE() << Hex(code) << ": iconv " << (known ? Hex(expected) : "refuses") << ", ours "
                                  << (ownKnown ? Hex(own) : "refuses");
            }
        }
        EXPECT_EQ(differences, 0);
    }

    // Every byte of a single-byte charset, one at a time.
    SweepCase SingleByteCase(const std::string& charset)
    {
        std::string name = charset;
        // GoogleTest takes only letters, digits and underscores in parameter names, so "KOI8-R"
        // becomes "KOI8_R". The charset itself keeps its hyphens for the converters.
        std::replace(name.begin(), name.end(), '-', '_');
        // The lambda copies charset, because the argument is a temporary that is gone when the
        // test runs.
        return { name, charset, EveryByte,
            [charset](std::string_view bytes, std::string* out) { return SingleByteToUtf8(charset, bytes, out); } };
    }

    INSTANTIATE_TEST_SUITE_P(Charsets, OwnCharsets,
        ::testing::Values(SingleByteCase("ISO-8859-1"), SingleByteCase("ISO-8859-2"), SingleByteCase("ISO-8859-3"),
            SingleByteCase("ISO-8859-4"), SingleByteCase("ISO-8859-5"), SingleByteCase("ISO-8859-6"),
            SingleByteCase("ISO-8859-7"), SingleByteCase("ISO-8859-8"), SingleByteCase("ISO-8859-9"),
            SingleByteCase("ISO-8859-10"), SingleByteCase("ISO-8859-11"), SingleByteCase("ISO-8859-13"),
            SingleByteCase("ISO-8859-14"), SingleByteCase("ISO-8859-15"), SingleByteCase("ISO-8859-16"),
            SingleByteCase("WINDOWS-1250"), SingleByteCase("WINDOWS-1251"), SingleByteCase("WINDOWS-1252"),
            SingleByteCase("WINDOWS-1253"), SingleByteCase("WINDOWS-1254"), SingleByteCase("WINDOWS-1255"),
            SingleByteCase("WINDOWS-1256"), SingleByteCase("WINDOWS-1257"), SingleByteCase("WINDOWS-1258"),
            SingleByteCase("KOI8-R"), SingleByteCase("KOI8-U"),
            SweepCase { "Iso2022Jp", "ISO-2022-JP", JisCodes,
                [](std::string_view bytes, std::string* out) {
                    // EUC-JP holds the same JIS X 0208 cells with the high bits set: cell 24 22 is
                    // A4 A2 there.
                    return Iso2022JpToUtf8(bytes, IconvPair("EUC-JP"), out);
                } },
            SweepCase { "Gb18030", "GB18030", GbCodes,
                [](std::string_view bytes, std::string* out) {
                    return Gb18030ToUtf8(bytes, IconvPair("GB18030"), out);
                } }),
        CaseName());

} // namespace
} // namespace vantrel::testing
