/*
 * Decodes the encoded words of RFC 2047 in header text. DecodeEncodedWords scans for "=?", asks a
 * WordFinder how far the candidate reaches and hands that slice to DecodeEncodedWord, which splits
 * it into charset, encoding and text, undoes base64 or Q and converts the bytes to UTF-8. A
 * candidate that fails at one of these steps stays in the output as plain text. The finder caches
 * positions, so it has to be asked with rising offsets.
 */
#include "mail/encoded_words.h"
#include "mail/charset.h"

#include <cstdint>

namespace vantrel {

namespace {

    int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    // "=" gives -1 like a stray character, so padding in the middle of a text makes DecodeB refuse
    // it.
    int Base64Value(char c)
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        return c == '/' ? 63 : -1;
    }

    // An underscore is a space whatever the charset, and "=E9" is the byte 0xE9. An "=" without
    // two hex digits after it refuses the whole text.
    std::optional<std::string> DecodeQ(std::string_view text)
    {
        std::string bytes;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '_') {
                bytes.push_back(' ');
            } else if (text[i] != '=') {
                bytes.push_back(text[i]);
            } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
                bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
                i += 2;
            } else {
                return std::nullopt;
            }
        }
        return bytes;
    }

    // Missing padding is accepted, as clients left it out; stray characters are not.
    std::optional<std::string> DecodeB(std::string_view text)
    {
        while (!text.empty() && text.back() == '=')
            text.remove_suffix(1);
        // Two or three characters left over after the groups of four carry one or two bytes; a
        // single one has six bits, too few for a byte.
        if (text.size() % 4 == 1)
            return std::nullopt;
        std::string bytes;
        uint32_t bits = 0;
        int bitCount = 0;
        for (char c : text) {
            const int value = Base64Value(c);
            if (value < 0)
                return std::nullopt;
            // "TWE" is 19, 22, 4: after "W" there are 12 bits and the upper 8 give 77, "M"; after
            // "E" there are 10 and the upper 8 give 97, "a". The last two bits are dropped. Bits
            // pushed out at the top were written long before.
            bits = (bits << 6) | static_cast<uint32_t>(value);
            bitCount += 6;
            if (bitCount >= 8) {
                bitCount -= 8;
                bytes.push_back(static_cast<char>((bits >> bitCount) & 0xFF));
            }
        }
        return bytes;
    }

    // Finds encoded words from left to right. It remembers the next "?=" and the next space it
    // has found, so that a long run of "=?" without an end costs linear time, not quadratic.
    class WordFinder {
    public:
        explicit WordFinder(std::string_view text)
            : text_(text)
        {
        }

        // The length of the encoded word starting at `text[at]` ("=?"), or 0 when none starts there.
        size_t WordLength(size_t at)
        {
            const size_t charsetEnd = text_.find('?', at + 2);
            if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= text_.size() || text_[charsetEnd + 2] != '?')
                return 0;
            // The search starts past the "?" that follows the encoding letter: in
            // "=?utf-8?Q?=41?=" that mark and the "=" of "=41" would otherwise pass for the end.
            const size_t end = NextFrom(close_, charsetEnd + 3, [this](size_t from) { return text_.find("?=", from); });
            if (end == std::string_view::npos)
                return 0;
            const size_t space
                = NextFrom(space_, at, [this](size_t from) { return text_.find_first_of(" \t\r\n", from); });
            // A blank before the end means this is no encoded word. The length counts the closing
            // "?=" as well.
            return space < end ? 0 : end + 2 - at;
        }

    private:
        // The cached position in `*cached` when it lies at or after `from`, else a fresh search.
        template <typename Find> static size_t NextFrom(size_t& cached, size_t from, Find find)
        {
            // Offsets only rise, so a cached position at or after `from` is still the first one
            // there, and a search that once found nothing need not be repeated.
            if (cached == kUnknown || (cached != std::string_view::npos && cached < from))
                cached = find(from);
            return cached;
        }

        // Differs from npos, which records that a search found nothing.
        static constexpr size_t kUnknown = std::string_view::npos - 1;
        std::string_view text_;
        size_t close_ = kUnknown;
        size_t space_ = kUnknown;
    };

} // namespace

std::optional<std::string> DecodeEncodedWord(std::string_view word)
{
    if (word.size() < 8 || !word.starts_with("=?") || !word.ends_with("?="))
        return std::nullopt;
    const std::string_view inner = word.substr(2, word.size() - 4);
    const size_t charsetEnd = inner.find('?');
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 > inner.size() || inner[charsetEnd + 2] != '?')
        return std::nullopt;
    std::string_view charset = inner.substr(0, charsetEnd);
    // Drops the language: "US-ASCII*EN" becomes "US-ASCII". Without a star, find gives npos and
    // substr keeps the whole name.
    charset = charset.substr(0, charset.find('*'));
    const char encoding = inner[charsetEnd + 1];
    const std::string_view text = inner.substr(charsetEnd + 3);
    if (charset.empty() || text.find('?') != std::string_view::npos)
        return std::nullopt;
    // Stays empty for an encoding letter other than B or Q, and the word is then refused below.
    std::optional<std::string> bytes;
    if (encoding == 'B' || encoding == 'b')
        bytes = DecodeB(text);
    else if (encoding == 'Q' || encoding == 'q')
        bytes = DecodeQ(text);
    std::string utf8;
    if (!bytes || !ConvertToUtf8(charset, *bytes, &utf8))
        return std::nullopt;
    return utf8;
}

std::string DecodeEncodedWords(std::string_view text)
{
    std::string out;
    // End of the input already written; `at` runs ahead of it.
    size_t copied = 0;
    size_t lastDecodedEnd = std::string_view::npos;
    WordFinder finder(text);
    for (size_t at = text.find("=?"); at != std::string_view::npos; at = text.find("=?", at)) {
        const size_t length = finder.WordLength(at);
        const std::optional<std::string> decoded = length ? DecodeEncodedWord(text.substr(at, length)) : std::nullopt;
        if (!decoded) {
            // Nothing is copied here: the failed word stays after `copied` and goes out unchanged
            // with `between` or with the rest at the end.
            at += 2;
            continue;
        }
        const std::string_view between = text.substr(copied, at - copied);
        const bool onlySpace = between.find_first_not_of(" \t\r\n") == std::string_view::npos;
        // Blanks are dropped only right after a decoded word. `lastDecodedEnd` starts as npos, so
        // blanks before the first word are kept, and a failed word in between makes `between` more
        // than blanks.
        if (!(lastDecodedEnd == copied && onlySpace))
            out.append(between);
        out.append(*decoded);
        copied = at + length;
        lastDecodedEnd = copied;
        at = copied;
    }
    out.append(text.substr(copied));
    return out;
}

} // namespace vantrel
