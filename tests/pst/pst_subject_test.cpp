/*
 * Checks how a subject is split into a reply or forward prefix and the rest, first on SplitSubject
 * alone and then in the property list that MessageProperties builds from a message. The second
 * test also follows the read flag into the message flags.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pst/message_properties.h"
#include "pst/pst_tags.h"

namespace vantrel::pst {
namespace {

    struct SubjectCase {
        const char* name;
        std::string subject, prefix, normalized;
    };

    // Cases are shown by name, not as the bytes of their row.
    void PrintTo(const SubjectCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class SubjectSplit : public ::testing::TestWithParam<SubjectCase> { };

    TEST_P(SubjectSplit, GivesPrefixAndRest)
    {
        const SubjectParts parts = SplitSubject(GetParam().subject);
        EXPECT_EQ(parts.prefix, GetParam().prefix);
        EXPECT_EQ(parts.normalized, GetParam().normalized);
    }

    // A prefix is one to three letters with a colon right after them, and it comes back with
    // exactly one blank, whether the subject had none or several. Letters are counted, not bytes:
    // the three accented ones take six bytes in UTF-8 and still pass.
    const SubjectCase kSubjectCases[] = {
        { "Reply", "Re: lunch", "Re: ", "lunch" },
        { "ForwardOfThree", "Fwd: lunch", "Fwd: ", "lunch" },
        { "NoBlank", "AW:Termin", "AW: ", "Termin" },
        { "ManyBlanks", "RE:   lunch", "RE: ", "lunch" },
        { "OnlyPrefix", "Re: ", "Re: ", "" },
        { "ThreeAccented", "\xC3\xA9\xC3\xA9\xC3\xA9: x", "\xC3\xA9\xC3\xA9\xC3\xA9: ", "x" },
        { "FourLetters", "Note: lunch", "", "Note: lunch" },
        { "Digit", "R2: lunch", "", "R2: lunch" },
        { "BlankBefore", "Re : lunch", "", "Re : lunch" },
        { "NoLetters", ": lunch", "", ": lunch" },
        { "NoColon", "lunch", "", "lunch" },
        { "Empty", "", "", "" },
    };

    INSTANTIATE_TEST_SUITE_P(Cases, SubjectSplit, ::testing::ValuesIn(kSubjectCases),
        [](const ::testing::TestParamInfo<SubjectCase>& c) { return std::string(c.param.name); });

    Bytes ValueOf(const PropertyList& properties, uint32_t tag)
    {
        for (const PropertyValue& property : properties)
            if (property.tag == tag)
                return property.bytes;
        // Stands for a missing property. A single byte equals neither UTF-16 text nor the four
        // flag bytes, so a missing tag fails the comparison, and an empty value stays distinct
        // from it.
        return Bytes { 0xEE };
    }

    // The message carries the whole subject, its prefix, the rest, and the rest as its topic;
    // and the read flag only when the caller says so.
    TEST(MessageSubjectAndFlags, AsOutlookKeepsThem)
    {
        PstMessage message;
        message.subject = "Re: lunch";
        const PropertyList properties = MessageProperties(message);
        EXPECT_EQ(ValueOf(properties, kTagSubject), Utf16("Re: lunch"));
        EXPECT_EQ(ValueOf(properties, kTagSubjectPrefix), Utf16("Re: "));
        EXPECT_EQ(ValueOf(properties, kTagNormalizedSubject), Utf16("lunch"));
        EXPECT_EQ(ValueOf(properties, kTagConversationTopic), Utf16("lunch"));
        // The flags are present even for an unread message, as four zero bytes.
        EXPECT_EQ(ValueOf(properties, kTagMessageFlags), (Bytes { 0, 0, 0, 0 }));
        message.read = true;
        EXPECT_EQ(ValueOf(MessageProperties(message), kTagMessageFlags), (Bytes { 1, 0, 0, 0 }));
    }

} // namespace
} // namespace vantrel::pst
