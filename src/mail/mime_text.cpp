/*
 * Turns the raw parts of a parsed mail into UTF-8 text. A body travels from its byte range in the
 * message through its transfer encoding, then its charset, then line-end cleaning and, where the
 * part asks for it, the joining of flowed lines; each step expects the result of the one before.
 * Header values take a shorter path, from stored bytes to UTF-8 to decoded words. Malformed input
 * gives best-effort text instead of an error.
 */
#include "mail/ascii_text.h"
#include "mail/charset.h"
#include "mail/encoded_words.h"
#include "mail/flowed_text.h"
#include "mail/mail_date.h"
#include "mail/mime_decode.h"
#include "mail/mime_message.h"
#include "mail/utf8.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

    std::string WithInvalidReplaced(std::string_view bytes)
    {
        std::string out;
        out.reserve(bytes.size());
        for (size_t at = 0; at < bytes.size();) {
            const Utf8Step step = NextCodePoint(bytes, at);
            if (step.valid)
                out.append(bytes.substr(at, step.length));
            else
                AppendUtf8(kReplacementCharacter, &out);
            // An invalid step is one byte long, so each bad byte yields one replacement character
            // and reading resumes right after it.
            at += step.length;
        }
        return out;
    }

    // Bytes in `charset` as UTF-8; a declared UTF-8 with bad bytes keeps its good ones, and
    // anything else that does not convert is read as undeclared text.
    std::string TextToUtf8(std::string bytes, std::string_view charset, std::string_view fallback)
    {
        const std::string_view canonical = charset.empty() ? std::string_view() : CanonicalCharset(charset);
        std::string out;
        // Text that is valid UTF-8 converts to itself from either; most mail is one of them.
        if ((canonical == "UTF-8" || canonical == "US-ASCII") && IsValidUtf8(bytes))
            return bytes;
        if (!canonical.empty()) {
            if (ConvertToUtf8(canonical, bytes, &out))
                return out;
            if (canonical == "UTF-8")
                return WithInvalidReplaced(bytes);
        }
        if (IsValidUtf8(bytes))
            return bytes;
        if (ConvertToUtf8(fallback, bytes, &out))
            return out;
        // Reads any byte as some character, so the function gives text even when the fallback
        // fails too.
        return Windows1252ToUtf8(bytes);
    }

    // "\r\n" and a lone "\r" as "\n"; the runs between them move as blocks.
    std::string WithLineFeeds(std::string text)
    {
        // Without a '\r' this is npos, which skips both the loop and the resize, and the text goes
        // back as it came.
        size_t written = text.find('\r');
        for (size_t at = written; at < text.size();) {
            text[written++] = '\n';
            at += (at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
            const size_t next = std::min(text.find('\r', at), text.size());
            // `written` never passes `at`, so the text is rewritten in place, but the two ranges
            // may overlap, hence memmove. "a\r\nb\rc" moves 'b' from 3 to 2 and 'c' from 5 to 4,
            // leaving five bytes.
            std::memmove(text.data() + written, text.data() + at, next - at);
            written += next - at;
            at = next;
        }
        if (written != std::string::npos)
            text.resize(written);
        return text;
    }

    const std::string* FirstField(const MimePart& part, std::string_view name)
    {
        for (const MimeField& field : part.fields) {
            if (EqualsIgnoringCase(field.name, name))
                return &field.value;
        }
        return nullptr;
    }

    std::string DisplayText(const MimePart& part, std::string_view name)
    {
        const std::string* value = FirstField(part, name);
        if (!value)
            return {};
        return std::string(Trim(DecodeEncodedWords(RawHeaderTextToUtf8(*value))));
    }

} // namespace

std::string DecodedBody(const MimePart& part, std::span<const unsigned char> message)
{
    // The end is clamped first, then begin to it, so a range past the message gives an empty body:
    // 120 to 150 in 100 bytes becomes 100 to 100.
    const size_t end = std::min(part.bodyEnd, message.size());
    const size_t begin = std::min(part.bodyBegin, end);
    const std::string_view body(reinterpret_cast<const char*>(message.data()) + begin, end - begin);
    if (part.transferEncoding == "base64")
        return DecodeBase64(body);
    if (part.transferEncoding == "quoted-printable")
        return DecodeQuotedPrintable(body);
    return std::string(body);
}

std::string PartText(const MimePart& part, std::span<const unsigned char> message, std::string_view fallbackCharset)
{
    return DecodedPartText(part, DecodedBody(part, message), fallbackCharset);
}

std::string DecodedPartText(const MimePart& part, std::string decoded, std::string_view fallbackCharset)
{
    // Line ends are cleaned after the conversion, since a '\r' byte need not mean a carriage
    // return in another charset such as UTF-16.
    std::string text = WithLineFeeds(TextToUtf8(std::move(decoded), Trim(part.Param("charset")), fallbackCharset));
    if (EqualsIgnoringCase(Trim(part.Param("format")), "flowed"))
        return JoinFlowed(text, EqualsIgnoringCase(Trim(part.Param("delsp")), "yes"));
    return text;
}

MessageHeading ReadHeading(const MimePart& root, std::span<const unsigned char> message)
{
    (void)message;
    MessageHeading heading;
    heading.from = DisplayText(root, "from");
    heading.to = DisplayText(root, "to");
    heading.cc = DisplayText(root, "cc");
    heading.subject = DisplayText(root, "subject");
    if (const std::string* date = FirstField(root, "date")) {
        // Encoded words are not decoded here; without the field, both date members keep their
        // defaults.
        heading.dateText = std::string(Trim(RawHeaderTextToUtf8(*date)));
        heading.date = ParseMailDate(heading.dateText);
    }
    return heading;
}

} // namespace vantrel
