/*
 * Converts text between UTF-8 and the UTF-16LE in which string properties are stored. Utf16 sizes
 * its buffer for the worst case, fills it through a moving pointer and trims it at the end;
 * Utf8FromUtf16 reads two bytes at a time and rejoins surrogate pairs.
 */
#include "pst/pst_bytes.h"

#include <cstring>

#include "mail/utf8.h"

namespace vantrel::pst {

// Written in place: UTF-16 takes at most twice the bytes of the UTF-8 (or of the invalid bytes
// that each become one U+FFFD), and ASCII, most of any mail, skips the decoder eight bytes at a time.
Bytes Utf16(std::string_view utf8)
{
    Bytes out(utf8.size() * 2);
    uint8_t* to = out.data();
    for (size_t at = 0; at < utf8.size();) {
        uint8_t chunk[8];
        uint64_t word = 0;
        // The length test comes first, so the eight-byte copy stays inside the view. One set top
        // bit among the eight bytes sends the current byte to the slower paths below.
        if (utf8.size() - at >= 8
            && (std::memcpy(chunk, utf8.data() + at, 8), std::memcpy(&word, chunk, 8),
                (word & 0x8080808080808080u) == 0)) {
            for (size_t i = 0; i < 8; ++i) {
                to[2 * i] = chunk[i];
                to[2 * i + 1] = 0;
            }
            to += 16;
            at += 8;
            continue;
        }
        const auto first = static_cast<uint8_t>(utf8[at]);
        if (first < 0x80) {
            to[0] = first;
            to[1] = 0;
            to += 2;
            ++at;
            continue;
        }
        const Utf8Step step = NextCodePoint(utf8, at);
        at += step.length;
        const char32_t code = step.valid ? step.codePoint : kReplacementCharacter;
        if (code >= 0x10000) {
            // U+1F600 leaves a rest of 0xF600, which becomes the pair 0xD83D 0xDE00.
            const char32_t rest = code - 0x10000;
            Put16(to, static_cast<uint16_t>(0xD800 + (rest >> 10)));
            Put16(to + 2, static_cast<uint16_t>(0xDC00 + (rest & 0x3FF)));
            to += 4;
        } else {
            Put16(to, static_cast<uint16_t>(code));
            to += 2;
        }
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

std::string Utf8FromUtf16(std::span<const uint8_t> utf16)
{
    std::string out;
    // An odd last byte is left out, and empty input gives an empty string.
    for (size_t at = 0; at + 1 < utf16.size(); at += 2) {
        char32_t code = Get16(&utf16[at]);
        if (code >= 0xD800 && code < 0xDC00 && at + 3 < utf16.size()) {
            const char32_t low = Get16(&utf16[at + 2]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                // Together with the loop's own step this passes the low half of the pair.
                at += 2;
            }
        }
        AppendUtf8(code, &out);
    }
    return out;
}

} // namespace vantrel::pst
