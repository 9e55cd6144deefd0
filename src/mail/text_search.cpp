#include "mail/text_search.h"
#include "mail/ascii_text.h"

#include "mail/charset.h"
#include "mail/mime_decode.h"
#include "mail/mime_message.h"
#include "mail/utf8.h"

#include <cstring>

namespace vantrel {

namespace {

    bool IsAscii(std::string_view text)
    {
        size_t at = 0;
        for (; text.size() - at >= 8; at += 8) {
            uint64_t word = 0;
            std::memcpy(&word, text.data() + at, 8);
            if ((word & 0x8080808080808080u) != 0)
                return false;
        }
        for (; at < text.size(); ++at) {
            if (static_cast<unsigned char>(text[at]) >= 0x80)
                return false;
        }
        return true;
    }

    // A charset in which ASCII bytes stand for themselves; none or an unknown one is read as
    // UTF-8 when valid, which ASCII is.
    bool KeepsAscii(std::string_view canonical)
    {
        for (std::string_view family : { "UTF-8", "US-ASCII", "ISO-8859-", "WINDOWS-125", "KOI8-" }) {
            if (canonical.starts_with(family))
                return true;
        }
        return canonical.empty();
    }

    std::string_view RawBody(const MimePart& part, std::span<const unsigned char> message)
    {
        const size_t end = std::min(part.bodyEnd, message.size());
        const size_t begin = std::min(part.bodyBegin, end);
        return { reinterpret_cast<const char*>(message.data()) + begin, end - begin };
    }

} // namespace

TextSearch::TextSearch(std::string_view query)
    : needle_(FoldForSearch(query))
{
    pieceByPiece_ = needle_.find_first_of("\r\n") == std::string::npos;
    asciiNeedle_ = IsAscii(needle_);
    const size_t last = needle_.empty() ? 0 : needle_.size() - 1;
    shift_.fill(static_cast<uint32_t>(needle_.size()));
    for (size_t i = 0; i < last; ++i) {
        const auto c = static_cast<unsigned char>(needle_[i]);
        shift_[c] = static_cast<uint32_t>(last - i);
        if (c >= 'a' && c <= 'z')
            shift_[c - 32] = static_cast<uint32_t>(last - i);
    }
}

bool TextSearch::InText(std::string_view folded) const
{
    return folded.find(needle_) != std::string_view::npos;
}

// Horspool's search with ASCII case folded; the needle is folded already.
bool TextSearch::InAscii(std::string_view text) const
{
    const size_t size = needle_.size();
    if (size > text.size())
        return false;
    const size_t last = size - 1;
    const char* bytes = text.data();
    const char* needle = needle_.data();
    for (size_t at = 0; at + size <= text.size();) {
        const char end = bytes[at + last];
        if (LowerAscii(end) == needle[last]) {
            size_t i = last;
            while (i > 0 && LowerAscii(bytes[at + i - 1]) == needle[i - 1])
                --i;
            if (i == 0)
                return true;
        }
        at += shift_[static_cast<unsigned char>(end)];
    }
    return false;
}

bool TextSearch::Matches(std::span<const unsigned char> message) const
{
    if (needle_.empty())
        return true;
    const MimePart root = ParseMime(message);
    if (!pieceByPiece_)
        return InText(SearchableText(root, message));

    // The searchable text's pieces are joined by line feeds, which the needle does not hold, so
    // a match lies within one piece; and a piece's line ends, the only change its conversion makes
    // to ASCII, cannot take part in one either.
    const MessageHeading heading = ReadHeading(root, message);
    for (const std::string* field : { &heading.from, &heading.to, &heading.cc, &heading.subject }) {
        if (InText(FoldForSearch(*field)))
            return true;
    }

    auto inPart = [&](const MimePart& part) {
        if (part.type == "text/html")
            return InText(FoldForSearch(HtmlToText(PartText(part, message))));
        const std::string charsetParam = part.Param("charset"); // the trimmed view below looks into it
        const std::string_view charset = Trim(charsetParam);
        const std::string_view canonical = charset.empty() ? std::string_view() : CanonicalCharset(charset);
        if (EqualsIgnoringCase(Trim(part.Param("format")), "flowed") || !KeepsAscii(canonical))
            return InText(FoldForSearch(PartText(part, message)));
        std::string_view text = RawBody(part, message);
        std::string decoded;
        if (part.transferEncoding == "base64" || part.transferEncoding == "quoted-printable") {
            decoded = part.transferEncoding == "base64" ? DecodeBase64(text) : DecodeQuotedPrintable(text);
            text = decoded;
        }
        if (IsAscii(text))
            return asciiNeedle_ && InAscii(text);
        // Declared UTF-8 is read with its bad bytes replaced, as the fold replaces them.
        if (canonical == "UTF-8" || ((canonical.empty() || canonical == "US-ASCII") && IsValidUtf8(text)))
            return InText(FoldForSearch(text));
        return InText(FoldForSearch(PartText(part, message)));
    };

    for (const MimePart* part : SearchedTextParts(root)) {
        if (inPart(*part))
            return true;
    }
    return false;
}

} // namespace vantrel
