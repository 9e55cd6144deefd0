// The part tree: boundaries, defaults, cut messages, header fields and parameters, and the
// bounds that keep a hostile message from exhausting memory or the stack.
#include "mail/mime_message.h"
#include "mime_test_support.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Parses whole messages held in memory and checks the resulting tree of parts, its header
    // fields, its parameters and its size limits. For trees, the result is flattened by TreeText
    // to one line, where "!" marks a cut part, and the body of the first leaf is compared as well,
    // so that wrong offsets show up even when the structure is right. The limit tests build their
    // large messages in code and measure the tree with small recursive helpers.
    struct TreeCase {
        std::string name;
        std::string message;
        std::string tree;
        std::string firstLeafBody;
    };

    void PrintTo(const TreeCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    // Follows the first child down to a part without children, which may be the root itself. The
    // result refers into the tree, so the root must outlive it.
    const MimePart& FirstLeaf(const MimePart& part)
    {
        return part.children.empty() ? part : FirstLeaf(part.children.front());
    }

    class MimeTree : public ::testing::TestWithParam<TreeCase> { };

    TEST_P(MimeTree, ReadsThePartsAndTheirBodies)
    {
        const TreeCase& c = GetParam();
        // A std::string has a readable terminator after its last character, while this copy ends
        // with the message, so a memory checker can catch a read one byte too far. Offsets found
        // in the copy hold for c.message too, as the bytes are equal.
        const std::vector<unsigned char> exact(c.message.begin(), c.message.end());
        const MimePart root = ParseMime(exact);
        EXPECT_EQ(TreeText(root), c.tree);
        EXPECT_EQ(BodyText(FirstLeaf(root), c.message), c.firstLeafBody);
    }

    // The line break before a delimiter belongs to the delimiter, so "one\r\n--b" gives the body
    // "one". A missing close marks the multipart and its last part as cut, but not the parts
    // before: CutInsideNestedPart marks both multiparts and "hal", while "plain" stays whole. A
    // multipart without a delimiter has no children, so FirstLeaf returns the part itself with its
    // full body. A message/rfc822 part is opened only when its body is not encoded: the base64 one
    // stays a leaf.
    INSTANTIATE_TEST_SUITE_P(Mime, MimeTree,
        ::testing::Values(TreeCase { "NoHeaderDefaults", "\r\nhello\r\n", "text/plain", "hello\r\n" },
            TreeCase { "PreambleAndEpilogueIgnored",
                "Content-Type: multipart/mixed; boundary=b\r\n\r\npre\r\n--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n--b--\r\n"
                "epilogue\r\n--b\r\n\r\nnot a part\r\n",
                "multipart/mixed{text/plain,text/plain}", "one" },
            TreeCase { "BlanksAfterDelimiters", "Content-Type: multipart/mixed; boundary=b\n\n--b \t\n\nx\n--b-- \n",
                "multipart/mixed{text/plain}", "x" },
            TreeCase { "LongerLineIsNoDelimiter",
                "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--bx\ny\n--b--\n",
                "multipart/mixed{text/plain}", "x\n--bx\ny" },
            TreeCase { "NestedWithFoldedBoundary",
                "Content-Type: multipart/mixed;\r\n boundary=\"o\"\r\n\r\n--o\r\nContent-Type: multipart/alternative; "
                "boundary=i\r\n\r\n--i\r\n\r\nplain\r\n--i\r\nContent-Type: text/html\r\n\r\n<p>\r\n--i--\r\n--o\r\n"
                "Content-Type: image/gif\r\n\r\nGIF\r\n--o--\r\n",
                "multipart/mixed{multipart/alternative{text/plain,text/html},image/gif}", "plain" },
            TreeCase { "DigestDefaultsToMessages",
                "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: a\n\nfirst\n--d\nContent-Type: "
                "text/plain\n\n"
                "x\n--d--\n",
                "multipart/digest{message/rfc822{text/plain},text/plain}", "first" },
            TreeCase { "EmbeddedMessage",
                "Content-Type: message/rfc822\n\nContent-Type: multipart/mixed; boundary=e\n\n--e\n\ninner\n--e--\n",
                "message/rfc822{multipart/mixed{text/plain}}", "inner" },
            TreeCase { "EncodedMessageIsALeaf",
                "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\nU3ViamVjdDogeAoK\n",
                "message/rfc822", "U3ViamVjdDogeAoK\n" },
            TreeCase { "MissingCloseCutsTheLastPart",
                "Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b\nContent-Type: image/png\n\nPNG...",
                "multipart/mixed!{text/plain,image/png!}", "one" },
            TreeCase { "CutInsideNestedPart",
                "Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: multipart/alternative; boundary=i\n\n"
                "--i\n\nplain\n--i\n\nhal",
                "multipart/mixed!{multipart/alternative!{text/plain,text/plain!}}", "plain" },
            TreeCase { "NoDelimiterAtAll", "Content-Type: multipart/mixed; boundary=b\n\njust text\n",
                "multipart/mixed!", "just text\n" },
            TreeCase { "MalformedTypeIsPlainText", "Content-Type: text\n\nx", "text/plain", "x" },
            TreeCase { "TypeInLowerCase", "Content-Type: Image/GIF; name=a\n\nx", "image/gif", "x" },
            TreeCase {
                "NonFieldLineStartsTheBody", "Subject: x\nnot a field\nmore\n", "text/plain", "not a field\nmore\n" },
            TreeCase { "HeaderWithoutEnd", "Subject: x\nContent-Type: text/html", "text/html", "" }),
        CaseName());

    TEST(MimeFields, UnfoldedValuesAndWhatTheySay)
    {
        const std::string message
            = "Subject: one\r\n\ttwo\r\nContent-Type: application/octet-stream;\r\n name=\"a.bin\"\r\n"
              "Content-Disposition: ATTACHMENT; filename=\"b \\\"q\\\".bin\"\r\n"
              "Content-ID: < id@x >\r\nContent-Transfer-Encoding: Base64 \r\n\r\nAAAA";
        const MimePart part = ParseMime(Bytes(message));
        // Subject, Content-Type, Content-Disposition, Content-ID and Content-Transfer-Encoding;
        // folded lines add no fields of their own.
        ASSERT_EQ(part.fields.size(), 5u);
        EXPECT_EQ(part.fields[0].name, "Subject");
        // Unfolding removes the line break but keeps the tab that began the next line.
        EXPECT_EQ(part.fields[0].value, "one\ttwo");
        EXPECT_EQ(part.disposition, "attachment");
        // The disposition's filename wins over the "a.bin" of Content-Type, and its backslash
        // escapes are undone.
        EXPECT_EQ(part.fileName, "b \"q\".bin");
        EXPECT_EQ(part.Param("NAME"), "a.bin");
        // Both the angle brackets and the blanks inside them are stripped.
        EXPECT_EQ(part.contentId, "id@x");
        EXPECT_EQ(part.transferEncoding, "base64");
        EXPECT_EQ(part.headerBegin, 0u);
        // The body starts after the blank line, at the four bytes "AAAA".
        EXPECT_EQ(part.bodyBegin, message.size() - 4);
        EXPECT_EQ(part.bodyEnd, message.size());
    }

    struct ParamCase {
        std::string name;
        std::string contentType;
        std::string param;
        std::string value;
    };

    void PrintTo(const ParamCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class MimeParams : public ::testing::TestWithParam<ParamCase> { };

    TEST_P(MimeParams, DecodedToUtf8)
    {
        const ParamCase& c = GetParam();
        const std::string message = "Content-Type: " + c.contentType + "\n\n";
        EXPECT_EQ(ParseMime(Bytes(message)).Param(c.param), c.value);
    }

    // Numbered pieces are joined by number, not by place: name*1="b", name*0="a", name*2=c give
    // "abc". Percent-encoded pieces must be joined as bytes before they are converted, since E2 82
    // and AC are one character split across two pieces. The unencoded piece after them is taken as
    // it stands. Where the named charset is unknown, the undone bytes are kept, so C3 A9 still
    // reads as an accented e.
    INSTANTIATE_TEST_SUITE_P(Mime, MimeParams,
        ::testing::Values(ParamCase { "Token", "text/plain; charset=utf-8", "charset", "utf-8" },
            ParamCase { "SpacesAroundEquals", "text/plain; charset = \"koi8-r\" ", "charset", "koi8-r" },
            ParamCase { "FirstOfRepeated", "text/plain; a=1; a=2", "a", "1" },
            ParamCase { "Absent", "text/plain; a=1", "b", "" },
            ParamCase { "SemicolonInQuotes", "text/plain; name=\"a;b\"; c=d", "name", "a;b" },
            ParamCase { "Extended", "text/plain; name*=iso-8859-1'fr'caf%E9", "name", "caf\u00e9" },
            ParamCase { "Continuations", "text/plain; name*1=\"b\"; name*0=\"a\"; name*2=c", "name", "abc" },
            ParamCase { "EncodedContinuations", "text/plain; name*0*=utf-8''%E2%82; name*1*=%AC; name*2=\" x\"", "name",
                "\u20ac x" },
            ParamCase { "ExtendedWinsOverPlain", "text/plain; name=plain; name*=utf-8''ext", "name", "ext" },
            ParamCase { "UnknownCharsetKeepsBytes", "text/plain; name*=x-what''a%C3%A9", "name", "a\u00e9" },
            ParamCase { "EncodedWordInQuotes", "text/plain; name=\"=?utf-8?B?w6kuZG9j?=\"", "name", "\u00e9.doc" },
            ParamCase { "Raw8BitAsWindows1252", "text/plain; name=\"\x93x\x94\"", "name", "\u201cx\u201d" },
            ParamCase { "UnclosedQuote", "text/plain; name=\"abc", "name", "abc" }),
        CaseName());

    // The leaf starts with a line break, so it has an empty header and the body "leaf".
    std::string Nested(size_t depth)
    {
        return NestedMultiparts(depth, "\nleaf\n");
    }

    // Counts the steps from this part to its first leaf, so a lone part has depth 0. Following
    // first children is enough, as Nested puts one part in each level.
    size_t Depth(const MimePart& part)
    {
        return part.children.empty() ? 0 : 1 + Depth(part.children.front());
    }

    TEST(MimeLimits, DepthStopsDescending)
    {
        // Far deeper than the default limit of 20. The multipart reached at the limit is kept
        // without children, so the measured depth equals the limit. Nested(2) stays below it and
        // shows its true depth.
        const std::string message = Nested(5000);
        EXPECT_EQ(Depth(ParseMime(Bytes(message))), 20u);
        EXPECT_EQ(Depth(ParseMime(Bytes(message), { .maxDepth = 3, .maxParts = 2000 })), 3u);
        EXPECT_EQ(Depth(ParseMime(Bytes(Nested(2)))), 2u);
    }

    // Counts the part itself with all its descendants, so the root is included.
    size_t CountParts(const MimePart& part)
    {
        size_t count = 1;
        for (const MimePart& child : part.children)
            count += CountParts(child);
        return count;
    }

    TEST(MimeLimits, PartCountIsBounded)
    {
        std::string message = "Content-Type: multipart/mixed; boundary=b\n\n";
        for (int i = 0; i < 100'000; ++i)
            message += "--b\n\nx\n";
        // The root counts towards the limit: 2000 means the multipart and its first 1999 children,
        // and a limit of 10 leaves nine children.
        EXPECT_EQ(CountParts(ParseMime(Bytes(message))), 2000u);
        EXPECT_EQ(CountParts(ParseMime(Bytes(message), { .maxDepth = 20, .maxParts = 10 })), 10u);
    }

} // namespace
} // namespace vantrel::testing
