// The body the viewer shows, the attachments and their bytes and file names, cid: parts, the
// heading and the text a search looks in.
#include "mail/mime_message.h"
#include "mail/text_search.h"
#include "mail/utf8.h"
#include "mime_test_support.h"
#include "name_checks.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::testing {
namespace {

    // Parses sample messages with ParseMime and checks what the viewer makes of the part tree:
    // FindBody picks the parts to show, PartText decodes them, ListAttachments names the rest, and
    // AttachmentBytes or an AttachmentReader fetches their content. The tree and the attachments
    // are handed over together with the message bytes they were made from. Heading, search text,
    // content ids and saved file names are checked on the same path, several of them on the one
    // message kMixed, so a change to that message touches many tests. The last tests go past the
    // reader's limits and expect to be told.
    const std::string kAlternative
        = "Content-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/plain\n\n"
          "plain\n--a\nContent-Type: text/html\n\n<p>html <img src=\"cid:img%401\"></p>\n--a--\n";

    // A message in which every kind of attachment appears once.
    const std::string kMixed
        = "From: =?utf-8?q?J=C3=B6rg?= <j@x>\nTo: a@x\nCc: b@x\nSubject: =?utf-8?q?F=C3=BCr?= you\n"
          "Date: Wed, 14 May 2003 12:30:00 +0000\n"
          "Content-Type: multipart/mixed; boundary=m\n\n--m\n"
          "Content-Type: multipart/related; boundary=r\n\n--r\n"
        + kAlternative
        + "--r\nContent-Type: image/gif\nContent-ID: <img@1>\nContent-Transfer-Encoding: base64\n\nR0lGOA==\n--r--\n"
          "--m\nContent-Type: application/pdf; name=\"r\xe9sum\xe9.pdf\"\nContent-Transfer-Encoding: base64\n\nJVBERg\n"
          "--m\nContent-Type: message/rfc822\n\nSubject: Inner: one?\n\nContent-Type: text/plain\n\ninner text\n"
          "--m\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: quoted-printable\n\n=00=01\n"
          "--m\nContent-Type: text/plain\nContent-Disposition: attachment; filename=notes.txt\n\nsecret words\n--m--\n";

    // Text without a charset, read in each charset that the viewer offers for it, is whole text:
    // valid UTF-8 of characters, no surrogate among them, so that the UTF-16 made of it for
    // Windows has no lone surrogate either. Latin-1 bytes, every one from 0xA0 up, in each.
    TEST(MimeBody, UndeclaredTextIsWholeTextInEveryOfferedCharset)
    {
        std::string message = "Content-Type: text/plain\n\nCaf\xe9 cr\xe8me, na\xefve ";
        // 96 bytes follow, from 0xA0 to 0xFF. In the multi-byte charsets many of them pair up or
        // are invalid, and that must still give whole text.
        for (int byte = 0xA0; byte < 0x100; ++byte) {
            message += static_cast<char>(byte);
        }
        message += "\n";
        const MimePart root = ParseMime(Bytes(message));
        for (const char* charset : { "Windows-1252", "ISO-8859-1", "ISO-8859-2", "ISO-8859-15", "Windows-1250",
                 "Windows-1251", "KOI8-R", "UTF-8", "Shift_JIS", "GB2312", "Big5", "EUC-KR" }) {
            SCOPED_TRACE(charset);
            const std::string text = PartText(root, Bytes(message), charset);
            // This has to hold before the walk below, which steps from one code point to the next
            // by its length.
            ASSERT_TRUE(IsValidUtf8(text));
            // The size is in UTF-8 bytes, not characters. The text has 114 bytes before decoding,
            // 15 of them ASCII, so a decoder that dropped the high bytes would fall far short.
            EXPECT_GE(text.size(), 96u + 20u);
            for (size_t at = 0; at < text.size();) {
                const Utf8Step step = NextCodePoint(text, at);
                EXPECT_FALSE(step.codePoint >= 0xD800 && step.codePoint <= 0xDFFF) << at;
                at += step.length;
            }
        }
        // Shows that the offered charset is really used: 0xE9 is a Cyrillic letter in
        // Windows-1251, two bytes in UTF-8, which makes 3 + 2 + 3 = 8 bytes to compare.
        EXPECT_EQ(PartText(root, Bytes(message), "Windows-1251").substr(0, 8), "Caf\xd0\xb9 cr");
    }

    TEST(MimeBody, AlternativePrefersPlainAndHtml)
    {
        const MimePart root = ParseMime(Bytes(kMixed));
        // The alternative lies two levels down, in a related part inside the mixed one, so the
        // search has to descend through first parts.
        const MessageBody body = FindBody(root);
        ASSERT_NE(body.plain, nullptr);
        ASSERT_NE(body.html, nullptr);
        // The line end before a delimiter belongs to the delimiter, so the text is "plain" without
        // one.
        EXPECT_EQ(PartText(*body.plain, Bytes(kMixed)), "plain");
        EXPECT_EQ(body.html->type, "text/html");
    }

    struct BodyCase {
        std::string name;
        std::string message;
        // A "-" here or in html means that no such part may be found, which keeps a missing part
        // apart from one with empty text.
        std::string plain;
        std::string html;
    };

    void PrintTo(const BodyCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class BodyChoice : public ::testing::TestWithParam<BodyCase> { };

    TEST_P(BodyChoice, TextOfTheChosenParts)
    {
        const BodyCase& c = GetParam();
        const MimePart root = ParseMime(Bytes(c.message));
        const MessageBody body = FindBody(root);
        EXPECT_EQ(body.plain ? PartText(*body.plain, Bytes(c.message)) : "-", c.plain);
        EXPECT_EQ(body.html ? PartText(*body.html, Bytes(c.message)) : "-", c.html);
    }

    // A part without a Content-Type counts as plain text. In a mixed message only the first part
    // is the body, and if that is marked as an attachment there is none. The start parameter of a
    // related message beats the order of its parts, an embedded message is not looked into, and of
    // two html alternatives the last one wins.
    INSTANTIATE_TEST_SUITE_P(Mime, BodyChoice,
        ::testing::Values(BodyCase { "PlainMessage", "Subject: x\n\nhi", "hi", "-" },
            BodyCase { "HtmlOnly", "Content-Type: text/html\n\n<b>", "-", "<b>" },
            BodyCase { "MixedTakesTheFirstPart",
                "Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b\n\ntwo\n--b--\n", "one", "-" },
            BodyCase { "AttachmentFirstIsNoBody",
                "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Disposition: attachment\n\none\n--b--\n",
                "-", "-" },
            BodyCase { "RelatedStart",
                "Content-Type: multipart/related; boundary=b; start=\"<two>\"\n\n--b\nContent-ID: <one>\n\none\n--b\n"
                "Content-ID: <two>\nContent-Type: text/html\n\ntwo\n--b--\n",
                "-", "two" },
            BodyCase { "NotInsideEmbeddedMessage", "Content-Type: message/rfc822\n\nSubject: x\n\ninside\n", "-", "-" },
            BodyCase { "LastHtmlAlternative",
                "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/html\n\nfirst\n--b\n"
                "Content-Type: text/html\n\nsecond\n--b--\n",
                "-", "second" }),
        CaseName());

    TEST(MimeAttachments, ListedWithNamesTypesAndBytes)
    {
        const MimePart root = ParseMime(Bytes(kMixed));
        const std::vector<Attachment> attachments = ListAttachments(root, Bytes(kMixed));
        // Must stop the test on a mismatch, because the table below has exactly five rows and is
        // indexed by the same i.
        ASSERT_EQ(attachments.size(), 5u);
        // A part without a name is called after its place in the list and its type: the first is
        // "part 1.gif", the fourth "part 4.bin". An attached message takes its subject, so "Inner:
        // one?" loses the colon and question mark and becomes "Inner one.eml". The raw Latin-1
        // bytes of the PDF name become UTF-8, and its base64 is read although the padding is
        // missing. The explicit length 2 is needed because the bytes start with a zero.
        const std::string expected[][3] = { { "part 1.gif", "image/gif", "GIF8" },
            { "r\u00e9sum\u00e9.pdf", "application/pdf", "%PDF" },
            { "Inner one.eml", "message/rfc822", "Subject: Inner: one?\n\nContent-Type: text/plain\n\ninner text" },
            { "part 4.bin", "application/octet-stream", std::string("\0\x01", 2) },
            { "notes.txt", "text/plain", "secret words" } };
        for (size_t i = 0; i < attachments.size(); ++i) {
            EXPECT_EQ(attachments[i].name, expected[i][0]);
            EXPECT_EQ(attachments[i].type, expected[i][1]);
            EXPECT_EQ(AttachmentBytes(attachments[i], Bytes(kMixed)), expected[i][2]);
            // Only the picture that the html refers to has an inline id. The reference is written
            // img%401, so it must be percent-decoded before it equals img@1.
            EXPECT_EQ(attachments[i].inlineId, i == 0 ? "img@1" : "");
        }
        // The same object is expected, not an equal one: attachments point into the tree under
        // root, so root must outlive them.
        EXPECT_EQ(FindContentId(root, "img@1"), attachments[0].part);
        EXPECT_EQ(FindContentId(root, "img@2"), nullptr);
    }

    TEST(MimeAttachments, UuencodedBlocksOfThePlainBody)
    {
        // The transfer encoding has to be undone before the blocks are looked for. In "#86)C" the
        // '#' announces 3 bytes, and the four characters after it hold "abc". The second block has
        // no "`" line before its end and must be accepted all the same.
        const std::string message = "Content-Transfer-Encoding: quoted-printable\r\n\r\nHi=\r\n!\r\n"
                                    "begin 644 a.jpg\r\n#86)C\r\n`\r\nend\r\nbegin 600 b\r\n#9&5F\r\nend\r\nbye\r\n";
        const MimePart root = ParseMime(Bytes(message));
        const std::vector<Attachment> attachments = ListAttachments(root, Bytes(message));
        ASSERT_EQ(attachments.size(), 2u);
        EXPECT_EQ(attachments[0].name, "a.jpg");
        EXPECT_EQ(attachments[0].type, "image/jpeg");
        // A uuencoded block is no part of its own: textPart names the part whose text holds it,
        // and part stays null.
        EXPECT_EQ(attachments[0].textPart, &root);
        EXPECT_EQ(attachments[0].part, nullptr);
        const std::string text = PartText(root, Bytes(message));
        // uuBegin and uuEnd count in the decoded text with its "\n" line ends, not in the raw
        // message, and uuEnd lies just past the line end after "end".
        EXPECT_EQ(text.substr(attachments[0].uuBegin, attachments[0].uuEnd - attachments[0].uuBegin),
            "begin 644 a.jpg\n#86)C\n`\nend\n");
        EXPECT_EQ(AttachmentBytes(attachments[0], Bytes(message)), "abc");
        // The name "b" has no extension to tell a type from, so the general binary type is used.
        EXPECT_EQ(attachments[1].type, "application/octet-stream");
        EXPECT_EQ(AttachmentBytes(attachments[1], Bytes(message)), "def");
    }

    TEST(MimeAttachments, FileNamesAreUniqueAndSafe)
    {
        std::vector<Attachment> attachments(6);
        // Must hold as many names as there are attachments, since the loop runs by that count.
        const char* names[] = { "photo.JPG", "Photo.jpg", "photo.png", "CON.txt", "../../etc/passwd", "" };
        for (size_t i = 0; i < attachments.size(); ++i)
            attachments[i].name = names[i];
        const std::vector<std::string> files = AttachmentFileNames(attachments);
        // Names that differ only in case collide, as they would in a Windows folder, and the
        // number goes before the extension. CON is a device name on Windows even with an
        // extension, so it gets a '_'. The path loses its dots and slashes, and an empty name is
        // replaced.
        const std::vector<std::string> expected
            = { "photo.JPG", "Photo (2).jpg", "photo.png", "_CON.txt", "etcpasswd", "attachment" };
        EXPECT_EQ(files, expected);
        for (const std::string& file : files)
            ExpectSafeName(file);
    }

    TEST(MimeHeading, DecodedFieldsAndDate)
    {
        const MimePart root = ParseMime(Bytes(kMixed));
        const MessageHeading heading = ReadHeading(root, Bytes(kMixed));
        EXPECT_EQ(heading.from, "J\u00f6rg <j@x>");
        EXPECT_EQ(heading.to, "a@x");
        EXPECT_EQ(heading.cc, "b@x");
        EXPECT_EQ(heading.subject, "F\u00fcr you");
        // The date is the parsed moment in UTC seconds, while dateText keeps the field as it was
        // written.
        EXPECT_EQ(heading.date, 1052915400);
        EXPECT_EQ(heading.dateText, "Wed, 14 May 2003 12:30:00 +0000");
    }

    // What attachments hold is not searched, but their names are, and attached messages are, as
    // messages of their own.
    TEST(MimeSearch, HeadingBodiesAttachmentNamesAndAttachedMessages)
    {
        const MimePart root = ParseMime(Bytes(kMixed));
        const std::string text = SearchableText(root, Bytes(kMixed));
        // The text is in lower case and without accents, so "Für" is found as "fur". Names made up
        // for nameless parts, such as "part 1.gif", are left out. The three empty lines before
        // "inner: one?" are the From, To and Cc that the attached message lacks; its second
        // Content-Type line comes after the empty line and is therefore body text.
        EXPECT_EQ(text,
            "jorg <j@x>\na@x\nb@x\nfur you\nplain\nhtml\nresume.pdf\nnotes.txt\n\n\n\ninner: one?\n"
            "content-type: text/plain\n\ninner text");
    }

    // A text part named as a file is shown when it is the body: it is then also an attachment,
    // and a search finds what the preview shows.
    struct NamedText {
        const char* name;
        std::string message;
        const char* attachment; // the named part as listed
    };

    class NamedTextPart : public ::testing::TestWithParam<NamedText> { };

    TEST_P(NamedTextPart, ShownSavedAndSearchedAlike)
    {
        const std::string& message = GetParam().message;
        const MimePart root = ParseMime(Bytes(message));
        const MessageBody body = FindBody(root);
        // The same preference as in the viewer's simplest case: plain text if there is any,
        // otherwise html.
        const MimePart* shown = body.plain != nullptr ? body.plain : body.html;
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(PartText(*shown, Bytes(message)).find("secret notes"), std::string::npos);
        const std::vector<Attachment> attachments = ListAttachments(root, Bytes(message));
        const auto listed = std::ranges::find_if(
            attachments, [](const Attachment& attachment) { return attachment.name == GetParam().attachment; });
        ASSERT_NE(listed, attachments.end());
        // The listed attachment must be the very part that is shown, not just one with the same
        // text.
        EXPECT_EQ(listed->part, shown);
        EXPECT_NE(AttachmentBytes(*listed, Bytes(message)).find("secret notes"), std::string::npos);
        EXPECT_NE(SearchableText(root, Bytes(message)).find("secret notes"), std::string::npos);
        // TextSearch gets the raw message and parses it for itself; the capitals check that case
        // is ignored.
        EXPECT_TRUE(TextSearch("SECRET").Matches(Bytes(message)));
    }

    // The three rows put the named part at the root, first in a mixed message, and as html with an
    // inline disposition. None of these may keep it from being the body.
    INSTANTIATE_TEST_SUITE_P(Mime, NamedTextPart,
        ::testing::Values(NamedText { "OnlyPart",
                              "Subject: n\nContent-Type: text/plain; name=notes.txt\n\nsecret notes\n", "notes.txt" },
            NamedText { "FirstOfMixed",
                "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain; name=\"notes.txt\"\n\n"
                "secret notes\n--m\nContent-Type: application/pdf; name=a.pdf\n\n%PDF\n--m--\n",
                "notes.txt" },
            NamedText { "NamedHtml",
                "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/html; name=page.html\n"
                "Content-Disposition: inline; filename=page.html\n\n<p>secret notes</p>\n--m--\n",
                "page.html" }),
        CaseName());

    TEST(MimeAttachments, ReferencesRunTogetherNameOnlyTheMessagesOwnIds)
    {
        // "cid:" again and again once kept every rest of the text as an id: quadratic.
        std::string html = "<img src=\"cid:img%401\">";
        // The references follow each other without a break, so a reader that takes the id up to
        // the next delimiter sees one very long id at each "cid:".
        for (int i = 0; i < 2000; ++i)
            html += "cid:";
        html += "<img src=cid:other@2>";
        const std::string message = "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
            + html
            + "\n--r\nContent-Type: image/gif\nContent-ID: <img@1>\n\nGIF8\n--r\nContent-Type: image/gif\n"
              "Content-ID: <unused@3>\n\nGIF8\n--r--\n";
        const MimePart root = ParseMime(Bytes(message));
        const std::vector<Attachment> attachments = ListAttachments(root, Bytes(message));
        // Both pictures are listed, but only img@1 is both referred to and present. No part has
        // other@2, and nothing refers to unused@3, so the second picture has no inline id.
        ASSERT_EQ(attachments.size(), 2u);
        EXPECT_EQ(attachments[0].inlineId, "img@1");
        EXPECT_EQ(attachments[1].inlineId, "");
    }

    TEST(MimeAttachments, ManyUuencodedBlocksReadByOneReader)
    {
        std::string message = "Subject: files\n\n";
        for (int i = 0; i < 50; ++i)
            message += "begin 644 f" + std::to_string(i) + ".txt\n#86)C\n`\nend\n";
        const MimePart root = ParseMime(Bytes(message));
        const std::vector<Attachment> attachments = ListAttachments(root, Bytes(message));
        ASSERT_EQ(attachments.size(), 50u);
        // One reader serves all 50 blocks, so what it keeps from one call must not spoil the next.
        AttachmentReader reader(Bytes(message));
        for (const Attachment& attachment : attachments)
            EXPECT_EQ(reader.Bytes(attachment), "abc") << attachment.name;
    }

    // A message cut by the reader's limits says so, where it lies and in the attachments' list.
    struct LimitCase {
        const char* name;
        std::string message;
        bool limited;
    };

    // Makes a mixed message with the given number of small attachments side by side, which tests
    // the limit on parts without any nesting.
    std::string Parts(int count)
    {
        std::string message = "Content-Type: multipart/mixed; boundary=m\n\n";
        for (int i = 0; i < count; ++i)
            message += "--m\nContent-Type: application/octet-stream; name=p" + std::to_string(i) + ".bin\n\nx\n";
        return message + "--m--\n";
    }

    // Puts one PDF at the bottom of nested multiparts, so that depth is the only thing that grows.
    std::string Nested(size_t depth)
    {
        return NestedMultiparts(depth, "Content-Type: application/pdf; name=deep.pdf\n\n%PDF\n");
    }

    // All blocks lie in the text of a single part, so the number of parts stays at one however
    // many blocks there are.
    std::string UuBlocks(int count)
    {
        std::string message = "Subject: files\n\n";
        for (int i = 0; i < count; ++i)
            message += "begin 644 f.txt\n#86)C\nend\n";
        return message;
    }

    class MimeLimitsReached : public ::testing::TestWithParam<LimitCase> { };

    TEST_P(MimeLimitsReached, AreSaid)
    {
        const std::string& message = GetParam().message;
        const MimePart root = ParseMime(Bytes(message));
        // Starts as the opposite of what is expected, so ListAttachments has to set it in both
        // directions; leaving it alone would fail.
        bool limited = !GetParam().limited;
        ListAttachments(root, Bytes(message), &limited);
        EXPECT_EQ(limited, GetParam().limited);
        // The std::string makes this compare the text and not two pointers. Too many uuencoded
        // blocks are met while listing, not while parsing, so the tree is not asked about them.
        if (GetParam().name != std::string("ManyUuBlocks")) {
            EXPECT_EQ(ReachedLimits(root), GetParam().limited);
        }
    }

    // Each pair stays within one limit and then goes well past it: 1998 and 2500 parts, 19 and 25
    // levels, 100 and 2100 blocks. The exact bounds in between are left open.
    INSTANTIATE_TEST_SUITE_P(Mime, MimeLimitsReached,
        ::testing::Values(LimitCase { "PartsWithin", Parts(1998), false }, LimitCase { "PartsPast", Parts(2500), true },
            LimitCase { "DepthWithin", Nested(19), false }, LimitCase { "DepthPast", Nested(25), true },
            LimitCase { "FewUuBlocks", UuBlocks(100), false }, LimitCase { "ManyUuBlocks", UuBlocks(2100), true }),
        CaseName());

} // namespace
} // namespace vantrel::testing
