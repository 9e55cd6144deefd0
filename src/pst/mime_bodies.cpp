/*
 * Turns a parsed MIME tree into the bodies and attachments of a PstMessage. FillBodies reads the
 * body texts once and draws from them the plain body, the html body with its code page, and the
 * attachment list. An attached message/rfc822 part goes back through MessageFromMime, which calls
 * FillBodies for the inner message, so nested mail is handled by recursion.
 */
#include "pst/mime_bodies.h"

#include <algorithm>
#include <utility>

#include "mail/ascii_text.h"

namespace vantrel::pst {

namespace {

    std::string WithCrLf(std::string_view text)
    {
        std::string out;
        out.reserve(text.size() + text.size() / 32);
        // With no line end left, find gives npos and min cuts the last piece at the text's end, so
        // no CRLF is added there: "a\nb" becomes "a\r\nb".
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            out.append(text.substr(at, end - at));
            if (end < text.size())
                out += "\r\n";
            at = end + 1;
        }
        return out;
    }

} // namespace

// Ignores case; an unknown or empty charset gives 0, which makes FillBodies fall back to 65001
// (UTF-8).
uint32_t CodePageOfCharset(std::string_view charset)
{
    static constexpr std::pair<std::string_view, uint32_t> kCodePages[]
        = { { "utf-8", 65001 }, { "us-ascii", 20127 }, { "iso-8859-1", 28591 }, { "iso-8859-2", 28592 },
              { "iso-8859-3", 28593 }, { "iso-8859-4", 28594 }, { "iso-8859-5", 28595 }, { "iso-8859-6", 28596 },
              { "iso-8859-7", 28597 }, { "iso-8859-8", 28598 }, { "iso-8859-9", 28599 }, { "iso-8859-13", 28603 },
              { "iso-8859-15", 28605 }, { "windows-1250", 1250 }, { "windows-1251", 1251 }, { "windows-1252", 1252 },
              { "windows-1253", 1253 }, { "windows-1254", 1254 }, { "windows-1255", 1255 }, { "windows-1256", 1256 },
              { "windows-1257", 1257 }, { "windows-1258", 1258 }, { "koi8-r", 20866 }, { "koi8-u", 21866 },
              { "iso-2022-jp", 50220 }, { "shift_jis", 932 }, { "euc-jp", 51932 }, { "gb2312", 936 }, { "gbk", 936 },
              { "gb18030", 54936 }, { "big5", 950 }, { "euc-kr", 51949 }, { "ks_c_5601-1987", 949 } };
    for (const auto& [name, codePage] : kCodePages)
        if (EqualsIgnoringCase(name, charset))
            return codePage;
    return 0;
}

// The body's texts are read once, for the bodies and for the attachments' list alike.
void FillBodies(PstMessage& message, const MimePart& root, std::span<const unsigned char> bytes)
{
    BodyTexts texts = ReadBodyTexts(root, bytes);
    if (texts.body.plain)
        message.plainBody = WithCrLf(texts.plain);
    if (texts.body.html) {
        const uint32_t codePage = CodePageOfCharset(Trim(texts.body.html->Param("charset")));
        // The bytes and the code page must be chosen by the same test, or the html would be
        // labelled with a charset it is not in.
        message.htmlBody = codePage ? texts.htmlBytes : texts.html;
        message.internetCodePage = codePage ? codePage : 65001;
        if (!texts.body.plain)
            message.plainBody = WithCrLf(HtmlToText(texts.html));
    }
    const std::vector<Attachment> attachments = ListAttachments(root, bytes, texts);
    // Moves texts.plain away, so whatever needs it, such as ListAttachments, has to run before
    // this.
    AttachmentReader reader(bytes, texts.body.plain, std::move(texts.plain));
    for (const Attachment& attachment : attachments) {
        PstAttachment out;
        out.bytes = reader.Bytes(attachment);
        out.fileName = attachment.name;
        out.mimeType = attachment.type;
        out.contentId = attachment.part ? attachment.part->contentId : std::string();
        // A content id alone does not make an attachment inline; inlineId decides.
        out.isInline = !attachment.inlineId.empty();
        if (attachment.part && attachment.part->type == "message/rfc822")
            out.embedded = std::make_shared<PstMessage>(
                MessageFromMime(std::span(reinterpret_cast<const unsigned char*>(out.bytes.data()), out.bytes.size())));
        message.attachments.push_back(std::move(out));
    }
}

} // namespace vantrel::pst
