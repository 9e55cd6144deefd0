// Unique names: numbered repeats, names equal but for case, the length limit, and a large
// generated run that must never hand out the same name twice.
#include "mail/file_names.h"
#include "mail/name_checks.h"
#include "mail/unique_names.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <vector>

namespace vantrel::testing {
namespace {

    // Runs names through UniqueNames and checks what it hands back. The table cases each feed a
    // short sequence to one UniqueNames object and compare the whole list, because the number a
    // name gets depends on the names added before it. The limit tests build names of exactly
    // kMaxNameBytes, where a suffix fits only if the name gives up bytes. The last test adds
    // 10,000 names made by DateSubjectName and looks for repeats with two sets, one keyed by the
    // library's own folding and one by a plain ASCII lowering.
    struct SequenceCase {
        std::string name;
        std::vector<std::string> given;
        std::vector<std::string> handed;
    };

    // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
    // SequenceCase; a failure then shows the case's name instead of a dump of its bytes.
    void PrintTo(const SequenceCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class NameSequence : public ::testing::TestWithParam<SequenceCase> { };

    TEST_P(NameSequence, HandsOut)
    {
        UniqueNames names;
        std::vector<std::string> handed;
        for (const std::string& name : GetParam().given)
            handed.push_back(names.Add(name));
        EXPECT_EQ(handed, GetParam().handed);
    }

    // In SuffixAlreadyTaken the second "X" would become "X (2)", but that was handed out first, so
    // it gets "X (3)"; "x (2)" equals the first name but for case and gets a suffix of its own, "x
    // (2) (2)". The sharp s literal is split because an "e" straight after \x9F would be read as
    // another hex digit.
    INSTANTIATE_TEST_SUITE_P(Sequences, NameSequence,
        ::testing::Values(SequenceCase { "AllDifferent", { "a", "b", "c" }, { "a", "b", "c" } },
            SequenceCase { "Repeats", { "X", "X", "X" }, { "X", "X (2)", "X (3)" } },
            SequenceCase { "AsciiCase", { "Notes", "NOTES", "notes" }, { "Notes", "NOTES (2)", "notes (3)" } },
            SequenceCase { "Latin1Case", { "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89" },
                { "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89 (2)" } },
            SequenceCase { "GreekAndCyrillic", { "\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF", "\xD0\xAF", "\xD1\x8F" },
                { "\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF (2)", "\xD0\xAF", "\xD1\x8F (2)" } },
            SequenceCase {
                "SuffixAlreadyTaken", { "X (2)", "X", "X", "x (2)" }, { "X (2)", "X", "X (3)", "x (2) (2)" } },
            SequenceCase { "SharpSIsNotSs",
                { "Stra\xC3\x9F"
                  "e",
                    "STRASSE" },
                { "Stra\xC3\x9F"
                  "e",
                    "STRASSE" } }),
        CaseName());

    TEST(UniqueNameLimit, SuffixKeepsTheLengthLimit)
    {
        // Fills the limit exactly: kMaxNameBytes - 2 letters and one two-byte character. Any
        // suffix pushes that character out whole, so the expected names hold only 'a' before the
        // suffix.
        const std::string longName = std::string(kMaxNameBytes - 2, 'a') + "\xC3\xA9";
        UniqueNames names;
        EXPECT_EQ(names.Add(longName), longName);
        // Runs past 9 so that the suffix grows from four bytes to five, at " (10)", and the name
        // must give up one more letter.
        for (int i = 2; i <= 12; ++i) {
            const std::string handed = names.Add(longName);
            const std::string suffix = " (" + std::to_string(i) + ")";
            EXPECT_LE(handed.size(), kMaxNameBytes);
            EXPECT_EQ(handed, std::string(kMaxNameBytes - suffix.size(), 'a') + suffix);
        }
        // The four dots are dropped from the end, which leaves just the four bytes that " (2)"
        // needs, so the repeat loses no 'b'.
        const std::string endsInDots = std::string(kMaxNameBytes - 4, 'b') + "....";
        EXPECT_EQ(names.Add(endsInDots), std::string(kMaxNameBytes - 4, 'b'));
        EXPECT_EQ(names.Add(endsInDots), std::string(kMaxNameBytes - 4, 'b') + " (2)");
    }

    // The cast matters for UTF-8 bytes: where char is signed they are negative, and std::tolower
    // is undefined for negative values other than EOF.
    std::string AsciiLower(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    TEST(UniqueNameLimit, TenThousandGeneratedNamesNeverCollide)
    {
        // Subjects that are likely to meet: equal but for case, empty or only dots, a reserved
        // Windows device name, longer than a name may be, or already ending in a number.
        const std::string subjects[] = { "Re: meeting", "RE: MEETING", "re: Meeting", "", "...", "CON",
            std::string(300, 'L'), std::string(300, 'l'), "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "x (2)", "X" };
        const std::optional<int64_t> dates[] = { std::nullopt, 1052915400, 1052915410, 1052915460 };
        UniqueNames names;
        std::set<std::string> folded;
        // A second opinion that does not use UniqueNames::Key: if Key held two names apart that
        // differ only in ASCII case, the first set would accept both and this one would not.
        std::set<std::string> lowered;
        for (int i = 0; i < 10'000; ++i) {
            // The date changes with each step and the subject with every fourth, so all 48 pairs
            // come up before any repeats; 10,000 names use each pair at least 208 times.
            const std::string name = names.Add(DateSubjectName(dates[i % 4], subjects[(i / 4) % std::size(subjects)]));
            ExpectSafeName(name);
            EXPECT_TRUE(folded.insert(UniqueNames::Key(name)).second) << name;
            EXPECT_TRUE(lowered.insert(AsciiLower(name)).second) << name;
            // The expectations above do not end the test, so this stops at the first bad name
            // instead of reporting thousands that follow from it.
            if (::testing::Test::HasFailure())
                FAIL() << "at name " << i;
        }
    }

} // namespace
} // namespace vantrel::testing
