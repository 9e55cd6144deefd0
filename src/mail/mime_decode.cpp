/*
 * Undoes the encodings that mail bodies arrive in, turning text back into bytes. Each decoder
 * makes one forward pass, keeps no state between calls, and skips or keeps malformed input without
 * reporting it, so a caller learns of no error. Base64 and quoted-printable write through a raw
 * pointer into a buffer sized beforehand for the longest possible result and cut to length at the
 * end; uuencode appends line by line and has its own framing to find first.
 */
#include "mail/mime_decode.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vantrel {

namespace {

    constexpr std::array<int8_t, 256> MakeBase64Table()
    {
        std::array<int8_t, 256> table {};
        // -1 marks a byte outside the alphabet; 0 could not, being the value of 'A'.
        table.fill(-1);
        constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (size_t i = 0; i < kAlphabet.size(); ++i)
            table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
        return table;
    }

    // Indexed by byte value, so a char has to be cast to unsigned char first: a negative one would
    // index out of range.
    constexpr std::array<int8_t, 256> kBase64 = MakeBase64Table();

    // -1 when `c` is no hex digit, which has to be ruled out before two digits are combined.
    int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    }

    // The length of the line end at `at` ("\r\n" or "\n"), 0 when none starts there.
    size_t LineEndAt(std::string_view text, size_t at)
    {
        if (at < text.size() && text[at] == '\n')
            return 1;
        return at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n' ? 2 : 0;
    }

    // When "=" at `at` starts a soft line break, the length of the break; else 0.
    size_t SoftBreakLength(std::string_view text, size_t at)
    {
        size_t end = at + 1;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
            ++end;
        const size_t lineEnd = LineEndAt(text, end);
        if (lineEnd != 0)
            return end + lineEnd - at;
        // Blanks running to the end of the text count as a break too, so a text cut there leaves
        // no stray "=".
        return end == text.size() ? end - at : 0;
    }

    void DecodeUuLine(std::string_view line, std::string& out)
    {
        if (line.empty())
            return;
        // The first character gives the number of bytes: 'M' is 0x4D - 0x20 = 45. The mask makes
        // '`' (0x40 after the subtraction) 0, the same as a space.
        const size_t length = (static_cast<unsigned char>(line[0]) - 0x20u) & 0x3Fu;
        const auto sextet = [&line](size_t i) {
            return i < line.size() ? (static_cast<unsigned char>(line[i]) - 0x20u) & 0x3Fu : 0u;
        };
        size_t written = 0;
        // Starts behind the length character. In "#0V%T" the length is 3 and the sextets 16, 54, 5
        // and 52 make 0x436174, "Cat".
        for (size_t i = 1; written < length; i += 4) {
            const uint32_t group = (sextet(i) << 18) | (sextet(i + 1) << 12) | (sextet(i + 2) << 6) | sextet(i + 3);
            for (int shift = 16; shift >= 0 && written < length; shift -= 8, ++written)
                out.push_back(static_cast<char>((group >> shift) & 0xFF));
        }
    }

} // namespace

std::string DecodeBase64(std::string_view text)
{
    // Room for each whole group and a partial one: 7 characters get 1 * 3 + 3 = 6 bytes and need
    // at most 5.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    char* to = out.data();
    uint32_t bits = 0;
    int quadPos = 0;
    int pads = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        // A whole group of four alphabet characters, as most of a line is.
        if (quadPos == 0 && text.size() - at >= 4) {
            const int32_t a = kBase64[bytes[at]], b = kBase64[bytes[at + 1]], c = kBase64[bytes[at + 2]],
                          d = kBase64[bytes[at + 3]];
            // -1 has its sign bit set, so the OR is negative if any of the four is outside the
            // alphabet. The code below then goes character by character until a group is complete
            // and quadPos is 0 again.
            if ((a | b | c | d) >= 0) {
                const uint32_t group = static_cast<uint32_t>(a << 18 | b << 12 | c << 6 | d);
                to[0] = static_cast<char>(group >> 16);
                to[1] = static_cast<char>(group >> 8);
                to[2] = static_cast<char>(group);
                to += 3;
                at += 4;
                continue;
            }
        }
        const char c = text[at++];
        const int value = kBase64[static_cast<unsigned char>(c)];
        if (value < 0) {
            // Two characters need two "=" and three need one; a "=" sooner than that is skipped
            // like other junk.
            if (c == '=' && quadPos >= 2 && quadPos + ++pads >= 4)
                break;
            continue;
        }
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++quadPos == 4) {
            *to++ = static_cast<char>(bits >> 16);
            *to++ = static_cast<char>(bits >> 8);
            *to++ = static_cast<char>(bits);
            quadPos = 0;
            bits = 0;
        }
    }
    // Two characters left over hold 12 bits, shifted by 4 for one byte; three hold 18, shifted by
    // 10 and then 2 for two bytes. A single one has 6 bits, less than a byte, and is dropped.
    if (quadPos >= 2)
        *to++ = static_cast<char>(bits >> (6 * quadPos - 8));
    if (quadPos == 3)
        *to++ = static_cast<char>(bits >> 2);
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

std::string DecodeQuotedPrintable(std::string_view text)
{
    std::string out(text.size(), '\0'); // never longer than the text
    char* to = out.data();
    for (size_t at = 0; at < text.size();) {
        const size_t equals = std::min(text.find('=', at), text.size());
        text.copy(to, equals - at, at);
        to += equals - at;
        at = equals;
        if (at == text.size())
            break;
        const size_t soft = SoftBreakLength(text, at);
        if (soft != 0) {
            at += soft;
        } else if (at + 2 < text.size() && HexValue(text[at + 1]) >= 0 && HexValue(text[at + 2]) >= 0) {
            *to++ = static_cast<char>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
            at += 3;
        } else {
            *to++ = '=';
            ++at;
        }
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

std::string DecodeUuencoded(std::string_view block)
{
    std::string out;
    bool inside = false;
    for (size_t at = 0; at < block.size();) {
        const size_t lineFeed = block.find('\n', at);
        const size_t next = lineFeed == std::string_view::npos ? block.size() : lineFeed + 1;
        std::string_view line = block.substr(at, next - at);
        at = next;
        // A "\r" left on would defeat the comparison with "end" and be read as data in a short
        // line.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (!inside) {
            inside = line.starts_with("begin ");
            continue;
        }
        if (line == "end")
            break;
        DecodeUuLine(line, out);
    }
    return out;
}

} // namespace vantrel
