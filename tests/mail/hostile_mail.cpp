/*
 * Builds messages that tempt a mail reader into repeated work, and runs one message through the
 * whole reading path. Small helpers repeat or number a piece and wrap it in a minimal header; each
 * generator uses them to aim at one construct, such as unclosed comments, nested parts or folded
 * parameters. The table at the end pairs the generators with a name and a starting scale, and the
 * memory test reads each family at that scale and at four times it. The reading function then
 * parses, renders, searches and extracts, adding up the sizes of what it made.
 */
#include "mail/hostile_mail.h"

#include "mail/mime_message.h"
#include "mail/text_search.h"

namespace vantrel::testing {
namespace {

    // The exact size is reserved up front, so that building the text does not regrow the string.
    std::string Repeated(std::string_view piece, size_t count)
    {
        std::string text;
        text.reserve(piece.size() * count);
        for (size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    }

    // Like Repeated, but with a counter from 0 in each copy, so that the pieces differ: "; a" and
    // "=1" with a count of 3 give "; a0=1; a1=1; a2=1". A reader can't then fold them into one as
    // duplicates.
    std::string Numbered(std::string_view before, std::string_view after, size_t count)
    {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += std::string(before) + std::to_string(i) + std::string(after);
        return text;
    }

    std::string Simple(std::string_view contentType, std::string_view body)
    {
        return "From: a@example.com\r\nSubject: hostile\r\nMIME-Version: 1.0\r\nContent-Type: "
            + std::string(contentType) + "\r\n\r\n" + std::string(body);
    }

    // The image part carries the Content-ID pic@x, so the html has a real target beside it for
    // cid: references.
    std::string Related(std::string_view html)
    {
        return "From: a@example.com\r\nSubject: cid\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n"
            + std::string(html)
            + "\r\n--b\r\nContent-Type: image/gif\r\nContent-ID: <pic@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
              "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\r\n--b--\r\n";
    }

    // Each reference has an empty id and runs straight into the next one, so none of them names
    // the image.
    std::string CidReferences(size_t scale)
    {
        return Related("<html><body>" + Repeated("cid:", scale) + "</body></html>");
    }

    // No block has its "end" line. A reader that looks for it from each begin line down to the end
    // of the text does work that grows with the square of the count. The data lines are well
    // formed: M stands for 45 bytes, which take 60 characters.
    std::string UuBeginsWithoutEnd(size_t scale)
    {
        const std::string data = "M" + std::string(60, 'A') + "\r\n";
        return Simple("text/plain", Numbered("see\r\nbegin 644 file", ".bin\r\n" + data + data, scale));
    }

    // The x at the end keeps the newlines from being trailing whitespace, which a reader could
    // trim in one go.
    std::string PreNewlines(size_t scale)
    {
        return Simple("text/html", "<html><body><pre>" + Repeated("\n", scale) + "x</pre></body></html>");
    }

    std::string LineBreakTags(size_t scale)
    {
        return Simple("text/html", "<p>" + Repeated("<br>", scale) + "x</p>");
    }

    std::string BlocksAndBreaks(size_t scale)
    {
        return Simple("text/html", Repeated("<div><br></div><p>", scale));
    }

    std::string LongSubject(size_t scale)
    {
        return "From: a@example.com\r\nSubject: " + Repeated("x", scale * 8) + "\r\n\r\nbody\r\n";
    }

    // The words have just a space between them, which has to be dropped, so the decoder must look
    // past each word to the next before it can settle the space.
    std::string EncodedWords(size_t scale)
    {
        return "From: a@example.com\r\nSubject: " + Repeated("=?utf-8?q?a=C3=A9?= ", scale) + "\r\n\r\nbody\r\n";
    }

    // Each soft break decodes to nothing, so 3 bytes of input per piece add no output until "end".
    std::string SoftBreaks(size_t scale)
    {
        return "From: a@example.com\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
            + Repeated("=\r\n", scale) + "end\r\n";
    }

    std::string ContentTypeParameters(size_t scale)
    {
        return Simple("text/plain" + Numbered("; a", "=1", scale), "body\r\n");
    }

    // Pieces of one file name, as filename*0*, filename*1* and so on, which a reader must join in
    // order of their numbers. The cap holds the numbers to four digits; beyond 9999 pieces the
    // message stops growing with scale. The memory test's larger run, 8,000 pieces, stays below
    // it.
    std::string ContinuedParameter(size_t scale)
    {
        return "From: a@example.com\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment"
            + Numbered("; filename*", "*=x%41", std::min<size_t>(scale, 9999)) + "\r\n\r\nbytes\r\n";
    }

    std::string ManyParts(size_t scale)
    {
        return "From: a@example.com\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
            + Numbered("--b\r\nContent-Type: application/octet-stream; name=p", ".bin\r\n\r\nx\r\n", scale)
            + "--b--\r\n";
    }

    // The levels share the boundary b and none is closed, so a delimiter line matches each
    // multipart around it, and a parser that recurses per level needs a depth limit.
    std::string DeepNesting(size_t scale)
    {
        std::string text = "From: a@example.com\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
        for (size_t i = 0; i < scale; ++i)
            text += "--b\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
        return text + "--b\r\nContent-Type: text/plain; name=deep.txt\r\n\r\ndeep\r\n";
    }

    // The src comes after the valueless attributes, so a reader has to step over each of them to
    // reach it.
    std::string TagAttributes(size_t scale)
    {
        return Simple("text/html", "<img" + Repeated(" a", scale) + " src=\"cid:pic@x\">");
    }

    std::string HeaderFields(size_t scale)
    {
        return Numbered("X-Field-", ": value\r\n", scale) + "Subject: many\r\n\r\nbody\r\n";
    }

    std::string OpenLinks(size_t scale)
    {
        return Simple("text/html", Repeated("<a href=\"http://example.com/\">link ", scale));
    }

    // No comment is closed, so a search for --> from any opener runs to the end of the text.
    // Repeating that search at each opener would cost the square of the count.
    std::string OpenComments(size_t scale)
    {
        return Simple("text/html", Repeated("<!-- <x <!x ", scale));
    }

    // The number exceeds what 32 bits and a signed 64-bit integer can hold, so the parser must
    // cope with overflow. Around it stand a reference without its semicolon, a complete one and a
    // bare ampersand.
    std::string CharacterReferences(size_t scale)
    {
        return Simple("text/html", Repeated("&#12345678901234567890&amp&nbsp;&", scale));
    }

} // namespace

const std::vector<HostileFamily>& HostileFamilies()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The names become test names in the memory test and so must be unique and made of
    // letters, digits or underscores. A scale has to leave room for the run at four times its
    // value.
    static const std::vector<HostileFamily> families = {
        { "CidReferences", CidReferences, 5'000 },
        { "UuBeginsWithoutEnd", UuBeginsWithoutEnd, 200 },
        { "PreNewlines", PreNewlines, 10'000 },
        { "LineBreakTags", LineBreakTags, 5'000 },
        { "BlocksAndBreaks", BlocksAndBreaks, 2'000 },
        { "LongSubject", LongSubject, 20'000 },
        { "EncodedWords", EncodedWords, 5'000 },
        { "SoftBreaks", SoftBreaks, 30'000 },
        { "ContentTypeParameters", ContentTypeParameters, 10'000 },
        { "ContinuedParameter", ContinuedParameter, 2'000 },
        { "ManyParts", ManyParts, 1'000 },
        { "DeepNesting", DeepNesting, 2'000 },
        { "TagAttributes", TagAttributes, 20'000 },
        { "HeaderFields", HeaderFields, 5'000 },
        { "OpenLinks", OpenLinks, 5'000 },
        { "OpenComments", OpenComments, 10'000 },
        { "CharacterReferences", CharacterReferences, 5'000 },
    };
    return families;
}

// The span made here views the caller's text, and it is passed on beside the part tree, so the
// text must stay alive and unchanged until the return.
uint64_t ReadAsTheToolsDo(std::string_view text)
{
    const std::span<const unsigned char> message(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    const MimePart root = ParseMime(message);
    const MessageHeading heading = ReadHeading(root, message);
    uint64_t made = heading.from.size() + heading.to.size() + heading.subject.size() + heading.dateText.size();
    const MessageBody body = FindBody(root);
    // Plain text and html are checked apart, since either pointer may be null and a message can
    // have both.
    if (body.plain != nullptr)
        made += PartText(*body.plain, message).size();
    if (body.html != nullptr) {
        const std::string html = PartText(*body.html, message);
        made += HtmlToText(html).size() + (HtmlAsksForRemoteContent(html) ? 1 : 0);
    }
    made += SearchableText(root, message).size();
    // No family contains this phrase, so the search can't stop early at a match.
    made += TextSearch("needle nowhere").Matches(message) ? 1 : 0;
    bool limited = false;
    const std::vector<Attachment> attachments = ListAttachments(root, message, &limited);
    // One reader serves the whole list, so whatever it keeps between attachments is part of the
    // cost measured.
    AttachmentReader reader(message);
    for (const Attachment& attachment : attachments)
        made += reader.Bytes(attachment).size();
    for (const std::string& name : AttachmentFileNames(attachments))
        made += name.size();
    return made + (limited ? 1 : 0);
}

} // namespace vantrel::testing
