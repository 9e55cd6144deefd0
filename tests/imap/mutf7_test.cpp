// Folder names in modified UTF-7: the encoder's forms, and the forms a decoder must refuse.
#include "imap/mutf7.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Converts folder names between UTF-8 and modified UTF-7, first in both directions over one
    // table, then with forms that must give nullopt. Since the decoder refuses other spellings of
    // the same text, a name has just one encoded form.
    struct Utf7Case {
        std::string name;
        std::string utf8;
        std::string encoded;
    };

    void PrintTo(const Utf7Case& c, std::ostream* os)
    {
        *os << c.name;
    }

    class ModifiedUtf7 : public ::testing::TestWithParam<Utf7Case> { };

    TEST_P(ModifiedUtf7, EncodesAndDecodesBack)
    {
        EXPECT_EQ(EncodeModifiedUtf7(GetParam().utf8), GetParam().encoded);
        EXPECT_EQ(DecodeModifiedUtf7(GetParam().encoded), GetParam().utf8);
    }

    // A run between & and - holds UTF-16 in base64 without padding, with a comma in place of the
    // slash. U+00FC is 00FC, whose bits 000000 001111 1100 are filled up with two zeros and give
    // APw. Neighbouring characters share a run, and U+1F4E7 goes in as the pair D83D DCE7. A plain
    // & becomes &-.
    INSTANTIATE_TEST_SUITE_P(Names, ModifiedUtf7,
        ::testing::Values(Utf7Case { "Ascii", "Sent Items", "Sent Items" }, Utf7Case { "Empty", "", "" },
            Utf7Case { "Ampersand", "Tom & Jerry", "Tom &- Jerry" },
            Utf7Case { "Accented", "Entw\xC3\xBCrfe", "Entw&APw-rfe" },
            Utf7Case { "RfcExample", "~peter/mail/\xE5\x8F\xB0\xE5\x8C\x97/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                "~peter/mail/&U,BTFw-/&ZeVnLIqe-" },
            Utf7Case { "AllAccented", "\xC3\xA9\xC3\xA9", "&AOkA6Q-" },
            Utf7Case { "AstralPlane", "\xF0\x9F\x93\xA7", "&2D3c5w-" },
            Utf7Case { "AccentThenAmpersand", "\xC3\xA9&", "&AOk-&-" }, Utf7Case { "Tab", "a\tb", "a&AAk-b" }),
        CaseName());

    struct BadCase {
        std::string name;
        std::string encoded;
    };

    void PrintTo(const BadCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class ModifiedUtf7Refused : public ::testing::TestWithParam<BadCase> { };

    TEST_P(ModifiedUtf7Refused, IsNotDecoded)
    {
        EXPECT_EQ(DecodeModifiedUtf7(GetParam().encoded), std::nullopt);
    }

    // AOl differs from the valid AOk only in the two filling bits, which must be zero. AGE is the
    // letter a, which has to stand for itself, and 2D0 is D83D without its second half.
    INSTANTIATE_TEST_SUITE_P(Forms, ModifiedUtf7Refused,
        ::testing::Values(BadCase { "Unclosed", "&AOk" }, BadCase { "SlashNotComma", "&U/BTFw-" },
            BadCase { "EncodedAscii", "&AGE-" }, BadCase { "LeftoverBits", "&AOl-" },
            BadCase { "LoneSurrogate", "&2D0-" }, BadCase { "TwoShiftsSideBySide", "&AOk-&AOk-" },
            BadCase { "EightBit", "Entw\xC3\xBCrfe" }, BadCase { "BadBase64", "&A*k-" }),
        CaseName());

    TEST(ModifiedUtf7Input, NotUtf8IsRefused)
    {
        // E9 opens a three-byte sequence in UTF-8, and nothing follows it.
        EXPECT_EQ(EncodeModifiedUtf7("caf\xE9"), std::nullopt);
    }

} // namespace
} // namespace vantrel::testing
