// Which alternative of a multipart/alternative the viewer shows: the richest that has content.
#include "mail/mime_message.h"
#include "mime_test_support.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Builds multipart/alternative messages from a plain and an html body and checks which of the
    // two FindBody picks. Each row gives the two bodies and says which must be found; an
    // alternative that is empty or blank must give a null pointer and still not turn up among the
    // attachments. A last test wraps such a message inside another, takes it out as an attachment
    // and repeats the choice on the bytes taken out.
    struct AlternativeCase {
        std::string name;
        std::string plain; // the plain alternative's body
        std::string html; // the html alternative's body
        bool plainShown;
        bool htmlShown;
    };

    void PrintTo(const AlternativeCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    std::string Alternative(const AlternativeCase& c)
    {
        // The next delimiter follows the body directly, so a body that is not empty must bring its
        // own line end, or "--a" would not start a line.
        return "Subject: x\nContent-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/plain\n\n"
            + c.plain + "--a\nContent-Type: text/html\n\n" + c.html + "--a--\n";
    }

    struct Alternatives : ::testing::TestWithParam<AlternativeCase> { };

    TEST_P(Alternatives, AnEmptyAlternativeIsPassedOverAndNeverListedAsAnAttachment)
    {
        const std::string message = Alternative(GetParam());
        const MimePart root = ParseMime(Bytes(message));
        // FindBody is given the bytes as well as the parts, since whether an alternative is blank
        // shows only in its content.
        const MessageBody body = FindBody(root, Bytes(message));
        EXPECT_EQ(body.plain != nullptr, GetParam().plainShown);
        EXPECT_EQ(body.html != nullptr, GetParam().htmlShown);
        if (body.html != nullptr) {
            EXPECT_EQ(body.html->type, "text/html");
        }
        EXPECT_TRUE(ListAttachments(root, Bytes(message)).empty());
    }

    // Spaces, tabs and line ends alone count as empty, as BlankPlain shows. When both are empty
    // nothing is shown, rather than one of them as a blank body.
    INSTANTIATE_TEST_SUITE_P(Bodies, Alternatives,
        ::testing::Values(AlternativeCase { "BothHoldText", "plain\n", "<p>rich</p>\n", true, true },
            AlternativeCase { "EmptyPlain", "", "<p>rich</p>\n", false, true },
            AlternativeCase { "BlankPlain", "\n  \n\t\n", "<p>rich</p>\n", false, true },
            AlternativeCase { "EmptyHtml", "plain\n", "", true, false },
            AlternativeCase { "BothEmpty", "", "", false, false }),
        CaseName());

    // Seen: an attached message whose plain alternative was empty showed a blank body.
    TEST(AlternativeText, AnAttachedMessageWithAnEmptyPlainAlternativeShowsItsHtml)
    {
        const std::string outer = "Subject: y\nContent-Type: multipart/mixed; boundary=m\n\n--m\n\nsee\n"
                                  "--m\nContent-Type: message/rfc822\n\n"
            + Alternative({ "", "\n", "<p>the words</p>\n", false, true }) + "--m--\n";
        const MimePart root = ParseMime(Bytes(outer));
        const std::vector<Attachment> attachments = ListAttachments(root, Bytes(outer));
        // The text "see" is the outer body, so the attached message is the only entry. The check
        // also guards the index below.
        ASSERT_EQ(attachments.size(), 1u);
        const std::string inner = AttachmentBytes(attachments[0], Bytes(outer));
        // The attached message is parsed anew from its own bytes, and its parts must then be used
        // with inner, not with outer.
        const MimePart innerRoot = ParseMime(Bytes(inner));
        const MessageBody body = FindBody(innerRoot, Bytes(inner));
        ASSERT_EQ(body.plain, nullptr);
        ASSERT_NE(body.html, nullptr);
        EXPECT_EQ(HtmlToText(PartText(*body.html, Bytes(inner))), "the words");
    }

} // namespace
} // namespace vantrel::testing
