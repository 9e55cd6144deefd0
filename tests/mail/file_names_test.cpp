// File names from dates and subjects: the date part, what is dropped or replaced, Windows
// device names, and the length limit, with hostile subjects.
#include "mail/file_names.h"
#include "mail/name_checks.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Seconds since 1970 for 2003-05-14 12:30:00 UTC. The expected names say 1230, so the date
    // part has to be written in UTC whatever zone the machine is set to.
    constexpr int64_t kMay14 = 1052915400;

    struct NameCase {
        std::string name;
        std::optional<int64_t> date;
        std::string subject;
        std::string expected;
    };

    void PrintTo(const NameCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class DateSubject : public ::testing::TestWithParam<NameCase> { };

    TEST_P(DateSubject, Name)
    {
        const std::string name = DateSubjectName(GetParam().date, GetParam().subject);
        EXPECT_EQ(name, GetParam().expected);
        ExpectSafeName(name);
    }

    // Separators and forbidden punctuation vanish without leaving a space, while tabs, line ends
    // and no-break spaces count as whitespace, and a run of them becomes one space. CON is kept
    // here because the date part before it means the whole name is not a device's. Some literals
    // are split because a hex escape takes in as many hex digits as follow it: "\x01b" would be
    // one character, not \x01 and then b.
    INSTANTIATE_TEST_SUITE_P(Subjects, DateSubject,
        ::testing::Values(NameCase { "Reply", kMay14, "Re: meeting notes", "2003-05-14 1230 - Re meeting notes" },
            NameCase { "Undated", std::nullopt, "hello", "undated - hello" },
            NameCase { "NoSubject", kMay14, "", "2003-05-14 1230 - (no subject)" },
            NameCase { "OnlyDotsAndSpaces", std::nullopt, " . .. ", "undated - (no subject)" },
            NameCase { "PathClimb", kMay14, "../x", "2003-05-14 1230 - x" },
            NameCase { "WindowsPath", kMay14, "..\\..\\boot.ini", "2003-05-14 1230 - boot.ini" },
            NameCase { "DeviceNameInside", std::nullopt, "CON", "undated - CON" },
            NameCase { "ControlCharacters", std::nullopt,
                "a\x01"
                "b\tc\r\nd\x7F",
                "undated - ab c d" },
            NameCase { "ForbiddenPunctuation", std::nullopt, "a<b>c:d\"e|f?g*h/i\\j", "undated - abcdefghij" },
            NameCase { "WhitespaceCollapsed", std::nullopt,
                "  a \t  b\xC2\xA0\xC2\xA0"
                "c  ",
                "undated - a b c" },
            NameCase { "TrailingDots", std::nullopt, "end...", "undated - end" },
            NameCase { "InvalidUtf8", std::nullopt, "caf\xE9!", "undated - caf\xEF\xBF\xBD!" },
            NameCase { "BidiOverrideDropped", std::nullopt, "\xE2\x80\xAEgpj.exe", "undated - gpj.exe" },
            NameCase { "C1ControlDropped", std::nullopt,
                "a\xC2\x85"
                "b",
                "undated - ab" },
            NameCase { "KeepsUnicode", kMay14,
                "Gr\xC3\xBC\xC3\x9F"
                "e \xE6\x97\xA5\xE6\x9C\xAC",
                "2003-05-14 1230 - Gr\xC3\xBC\xC3\x9F"
                "e \xE6\x97\xA5\xE6\x9C\xAC" }),
        CaseName());

    TEST(SafeNames, ReservedDeviceNamesGetAPrefix)
    {
        // The part before the first dot decides, in either case, so aux.txt and LPT9.tar.gz get
        // the prefix but CONSOLE and LPT10 do not. The check has to come after the cleaning:
        // "AUX:" becomes a device name once its colon is dropped, as "nul " does once its space is
        // trimmed. The bytes C2 B9 are a superscript one, which Windows also accepts as a port
        // number.
        const std::pair<const char*, const char*> rows[] = { { "CON", "_CON" }, { "aux.txt", "_aux.txt" },
            { "com1", "_com1" }, { "LPT9.tar.gz", "_LPT9.tar.gz" }, { "nul ", "_nul" }, { "Prn.", "_Prn" },
            { "COM\xC2\xB9", "_COM\xC2\xB9" }, { "conout$", "_conout$" }, { "CONSOLE", "CONSOLE" }, { "com0", "com0" },
            { "LPT10", "LPT10" }, { "AUX:", "_AUX" }, { ".hidden", "hidden" }, { "../x", "x" } };
        for (const auto& [text, expected] : rows) {
            SCOPED_TRACE(text);
            EXPECT_EQ(SafeNameText(text, kMaxNameBytes), expected);
            EXPECT_FALSE(IsReservedDeviceName(SafeNameText(text, kMaxNameBytes)));
        }
    }

    std::string Repeat(std::string_view piece, size_t count)
    {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    }

    TEST(SafeNames, LongSubjectsAreCutOnACharacterBoundary)
    {
        const std::string head = "2003-05-14 1230 - ";
        // What the 18 bytes of head leave for the subject. The subtraction is unsigned, so a
        // kMaxNameBytes below 18 would wrap to a huge count.
        const size_t room = kMaxNameBytes - head.size();
        // The limit counts bytes, and a character that does not fit whole is left out. If room
        // were 100, the four-byte row would keep the a and 99 / 4 = 24 characters, 97 bytes in
        // all. The rows with b show that dots and spaces are trimmed again after the cut: room - 1
        // letters and a dot fill the room, and then the dot goes. The first row needs room to be
        // at most 1000, or its subject would be shorter than the expected text.
        const std::pair<std::string, std::string> rows[] = {
            { Repeat("a", 1000), Repeat("a", room) },
            { Repeat("\xC3\xBC", 500), Repeat("\xC3\xBC", room / 2) },
            { "a" + Repeat("\xE6\x97\xA5", 400), "a" + Repeat("\xE6\x97\xA5", (room - 1) / 3) },
            { "a" + Repeat("\xF0\x9F\x98\x80", 300), "a" + Repeat("\xF0\x9F\x98\x80", (room - 1) / 4) },
            { Repeat("b", room - 1) + Repeat(".", 50) + "c", Repeat("b", room - 1) },
            { Repeat("b", room - 1) + " cc", Repeat("b", room - 1) },
            { Repeat("b", room - 2) + " cc", Repeat("b", room - 2) + " c" },
        };
        for (const auto& [subject, kept] : rows) {
            SCOPED_TRACE(subject.size());
            const std::string name = DateSubjectName(kMay14, subject);
            EXPECT_EQ(name, head + kept);
            ExpectSafeName(name);
        }
    }

    TEST(SafeNames, GeneratedHostileSubjectsGiveSafeNames)
    {
        const std::string pieces[] = { "..", "/", "\\", "CON", "aux", ".txt", " ", "\t", "\r\n", ":", "*", "?", "\"",
            "<", ">", "|", "\x01", "\x7F", "\xFF", "\xC3", "\xC3\xA9", "\xE2\x80\xAE", "\xEF\xBB\xBF", "com1",
            "\xF0\x9F\x98\x80", "...", "a", "Re:" };
        // A fixed seed makes each run build the same subjects, so a failure can be repeated. The
        // unsigned state wraps at 32 bits, and the index is taken from the upper half because the
        // low bits of such a generator repeat after a short cycle.
        uint32_t state = 12345;
        for (int round = 0; round < 2000; ++round) {
            std::string subject;
            const int count = 1 + round % 90;
            for (int i = 0; i < count; ++i) {
                state = state * 1103515245u + 12345u;
                subject += pieces[(state >> 16) % std::size(pieces)];
            }
            ExpectSafeName(DateSubjectName(round % 2 ? std::optional<int64_t>(kMay14) : std::nullopt, subject));
            // The limit is one byte lower to leave room for the x, so that the joined name still
            // fits in kMaxNameBytes.
            ExpectSafeName("x" + SafeNameText(subject, kMaxNameBytes - 1));
            // Stops at the first subject that fails instead of reporting up to 2000 rounds.
            // PrintToString escapes the control bytes, so the subject can be copied from the log
            // into a row.
            if (::testing::Test::HasFailure())
                FAIL() << "subject " << ::testing::PrintToString(subject);
        }
    }

} // namespace
} // namespace vantrel::testing
