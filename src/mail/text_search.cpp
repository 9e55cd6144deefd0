/*
 * Splits a query into folded terms and looks for them in a message, stopping once the last one is
 * found. The constructor prepares a needle with its skip table per term; Matches then parses the
 * message and walks headings, text parts, attachment names and attached messages, sharing one
 * Sought so that terms may turn up in different places. Each text part takes the cheapest route
 * that gives the same answer: ASCII is searched unconverted, and the rest is converted or folded
 * first. Needles do not change after construction, and the state of a search lives in the call.
 */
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
        // Tests the top bit of eight bytes at once; memcpy lets the word be read from any
        // alignment.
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
        // ISO-2022-JP, for one, is left out because its double-byte characters are made of bytes
        // below 0x80, so ASCII-looking bytes need not be ASCII text.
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

std::vector<std::string> SearchTerms(std::string_view query)
{
    std::vector<std::string> terms;
    for (size_t at = 0; at < query.size();) {
        if (query[at] == ' ' || query[at] == '\t') {
            ++at;
            continue;
        }
        const bool phrase = query[at] == '"';
        const size_t begin = at + (phrase ? 1 : 0);
        // A quote ends a word too, so ab"c d" gives the terms "ab" and "c d".
        size_t end = phrase ? query.find('"', begin) : query.find_first_of(" \t\"", begin);
        end = end == std::string_view::npos ? query.size() : end;
        if (std::string term = FoldForSearch(query.substr(begin, end - begin)); !term.empty()) {
            terms.push_back(std::move(term));
        }
        at = end + (phrase && end < query.size() ? 1 : 0);
    }
    return terms;
}

TextSearch::TextSearch(std::string_view query)
{
    pieceByPiece_ = true;
    for (std::string& term : SearchTerms(query)) {
        Needle needle;
        needle.text = std::move(term);
        needle.ascii = IsAscii(needle.text);
        // Terms split only at spaces, tabs and quotes, so one can hold a line end.
        pieceByPiece_ = pieceByPiece_ && needle.text.find_first_of("\r\n") == std::string::npos;
        // SearchTerms drops empty terms, so the size is at least 1 and this cannot wrap.
        const size_t last = needle.text.size() - 1;
        needle.shift.fill(static_cast<uint32_t>(needle.text.size()));
        // The last character is left out, which keeps shifts at 1 or more. "abca" gets a 3, b 2, c
        // 1 and any other byte 4; capitals share these because the searched text is not folded.
        for (size_t i = 0; i < last; ++i) {
            const auto c = static_cast<unsigned char>(needle.text[i]);
            needle.shift[c] = static_cast<uint32_t>(last - i);
            if (c >= 'a' && c <= 'z')
                needle.shift[c - 32] = static_cast<uint32_t>(last - i);
        }
        needles_.push_back(std::move(needle));
    }
}

bool TextSearch::LookInFolded(std::string_view folded, Sought& sought) const
{
    for (size_t i = 0; i < needles_.size(); ++i) {
        // A needle already found is skipped, so `left` drops once per needle however many texts
        // hold it.
        if (!sought.found[i] && folded.find(needles_[i].text) != std::string_view::npos) {
            sought.found[i] = 1;
            --sought.left;
        }
    }
    return sought.left == 0;
}

bool TextSearch::LookInAscii(std::string_view text, Sought& sought) const
{
    for (size_t i = 0; i < needles_.size(); ++i) {
        // A needle with other characters cannot occur in ASCII text.
        if (!sought.found[i] && needles_[i].ascii && InAscii(needles_[i], text)) {
            sought.found[i] = 1;
            --sought.left;
        }
    }
    return sought.left == 0;
}

// Horspool's search with ASCII case folded; the needle is folded already.
bool TextSearch::InAscii(const Needle& needle, std::string_view text)
{
    const size_t size = needle.text.size();
    if (size > text.size())
        return false;
    const size_t last = size - 1;
    const char* bytes = text.data();
    const char* wanted = needle.text.data();
    for (size_t at = 0; at + size <= text.size();) {
        const char end = bytes[at + last];
        if (LowerAscii(end) == wanted[last]) {
            size_t i = last;
            while (i > 0 && LowerAscii(bytes[at + i - 1]) == wanted[i - 1])
                --i;
            if (i == 0)
                return true;
        }
        // Moves by the byte under the window's last place, matched or not. "mail" in "E-mail" sees
        // 'a' at 3, moves by 2 and matches there.
        at += needle.shift[static_cast<unsigned char>(end)];
    }
    return false;
}

bool TextSearch::LookInPart(const MimePart& part, std::span<const unsigned char> message, Sought& sought) const
{
    if (part.type == "text/html")
        return LookInFolded(FoldForSearch(HtmlToText(PartText(part, message))), sought);
    const std::string charsetParam = part.Param("charset"); // the trimmed view below looks into it
    const std::string_view charset = Trim(charsetParam);
    const std::string_view canonical = charset.empty() ? std::string_view() : CanonicalCharset(charset);
    // Joining flowed lines can create matches across raw line ends, so such a part needs its full
    // text.
    if (EqualsIgnoringCase(Trim(part.Param("format")), "flowed") || !KeepsAscii(canonical))
        return LookInFolded(FoldForSearch(PartText(part, message)), sought);
    std::string_view text = RawBody(part, message);
    std::string decoded;
    if (part.transferEncoding == "base64" || part.transferEncoding == "quoted-printable") {
        decoded = part.transferEncoding == "base64" ? DecodeBase64(text) : DecodeQuotedPrintable(text);
        text = decoded;
    }
    if (IsAscii(text))
        return LookInAscii(text, sought);
    // Declared UTF-8 is read with its bad bytes replaced, as the fold replaces them.
    if (canonical == "UTF-8" || ((canonical.empty() || canonical == "US-ASCII") && IsValidUtf8(text)))
        return LookInFolded(FoldForSearch(text), sought);
    // Left are declared single-byte charsets with upper bytes, and undeclared or US-ASCII text
    // that is not valid UTF-8.
    return LookInFolded(FoldForSearch(PartText(part, message)), sought);
}

// The searchable text's pieces are joined by line feeds, which no needle holds, so a match lies
// within one piece; and a piece's line ends, the only change its conversion makes to ASCII,
// cannot take part in one either.
bool TextSearch::LookInMessage(const MimePart& root, std::span<const unsigned char> message, Sought& sought) const
{
    const MessageHeading heading = ReadHeading(root, message);
    for (const std::string* field : { &heading.from, &heading.to, &heading.cc, &heading.subject }) {
        if (LookInFolded(FoldForSearch(*field), sought))
            return true;
    }
    for (const MimePart* part : SearchedTextParts(root)) {
        if (LookInPart(*part, message, sought))
            return true;
    }
    const AttachedParts attached = FindAttachedParts(root);
    for (const std::string* name : attached.names) {
        if (LookInFolded(FoldForSearch(*name), sought))
            return true;
    }
    for (const MimePart* inner : attached.messages) {
        if (LookInMessage(*inner, message, sought))
            return true;
    }
    return false;
}

bool TextSearch::Matches(std::span<const unsigned char> message) const
{
    // A query without terms matches everything, before any parsing.
    if (needles_.empty())
        return true;
    const MimePart root = ParseMime(message);
    Sought sought { std::vector<char>(needles_.size(), 0), needles_.size() };
    // A needle with a line end could match across the joint between two pieces, so the whole text
    // is built.
    if (!pieceByPiece_)
        return LookInFolded(SearchableText(root, message), sought);
    return LookInMessage(root, message, sought);
}

} // namespace vantrel
