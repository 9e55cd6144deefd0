/*
 * Reads and writes UTF-8 one code point at a time, and supplies a Windows-1252 reading and a
 * simple case folding beside it. NextCodePoint is the one strict decoder; validation walks a text
 * with it, jumping over ASCII in blocks. AppendUtf8 is its counterpart and never writes a
 * surrogate or a value beyond U+10FFFF. Header text joins the two sides: valid UTF-8 passes
 * through, and anything else is rebuilt as a whole from Windows-1252.
 */
#include "mail/utf8.h"

#include <cstdint>
#include <cstring>

#include <array>

namespace vantrel {

namespace {

    // 0x80..0x9F of Windows-1252; 0 marks the unassigned bytes.
    constexpr std::array<char16_t, 32> kWindows1252High = {
        0x20AC,
        0,
        0x201A,
        0x0192,
        0x201E,
        0x2026,
        0x2020,
        0x2021,
        0x02C6,
        0x2030,
        0x0160,
        0x2039,
        0x0152,
        0,
        0x017D,
        0,
        0,
        0x2018,
        0x2019,
        0x201C,
        0x201D,
        0x2022,
        0x2013,
        0x2014,
        0x02DC,
        0x2122,
        0x0161,
        0x203A,
        0x0153,
        0,
        0x017E,
        0x0178,
    };

    bool IsContinuation(unsigned char byte)
    {
        return (byte & 0xC0) == 0x80;
    }

    // The sequence length a lead byte announces, with the smallest code point it may encode.
    bool LeadByte(unsigned char lead, size_t* length, char32_t* value, char32_t* minimum)
    {
        // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upward would pass U+10FFFF;
        // continuation bytes are refused as leads too.
        if (lead >= 0xC2 && lead <= 0xDF) {
            *length = 2, *value = lead & 0x1Fu, *minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            *length = 3, *value = lead & 0x0Fu, *minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            *length = 4, *value = lead & 0x07u, *minimum = 0x10000;
        } else {
            return false;
        }
        return true;
    }

} // namespace

Utf8Step NextCodePoint(std::string_view text, size_t at)
{
    // `at` must lie inside the text.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return { lead, 1, true };
    size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The length is checked before the loop reads ahead. Every failure reports one byte, so a
    // caller can resume at the next.
    if (!LeadByte(lead, &length, &value, &minimum) || text.size() - at < length)
        return { lead, 1, false };
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(byte))
            return { lead, 1, false };
        // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (byte & 0x3Fu);
    }
    // Refuses what the lead byte alone cannot: overlong forms such as E0 80 80, surrogates, and F4
    // 90 80 80, which is 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return { lead, 1, false };
    return { value, length, true };
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        // Eight ASCII bytes at a time: most mail text is ASCII, and the search reads all of it.
        uint64_t word = 0;
        // A block with an upper byte, or a tail under eight bytes, falls through to a single step,
        // after which blocks are tried again.
        if (text.size() - at >= 8 && (std::memcpy(&word, text.data() + at, 8), (word & 0x8080808080808080u) == 0)) {
            at += 8;
            continue;
        }
        const Utf8Step step = NextCodePoint(text, at);
        if (!step.valid)
            return false;
        at += step.length;
    }
    return true;
}

void AppendUtf8(char32_t codePoint, std::string* out)
{
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = kReplacementCharacter;
    if (codePoint < 0x80) {
        out->push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        out->push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string Windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        char32_t codePoint = byte;
        // Unassigned bytes keep their own value, so 0x81 becomes U+0081 and no byte is lost.
        if (byte >= 0x80 && byte < 0xA0 && kWindows1252High[byte - 0x80] != 0)
            codePoint = kWindows1252High[byte - 0x80];
        AppendUtf8(codePoint, &out);
    }
    return out;
}

std::string RawHeaderTextToUtf8(std::string_view bytes)
{
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

char32_t SimpleCaseFold(char32_t c)
{
    // 0xD7 is the multiplication sign; adding 0x20 would turn it into the division sign.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if (c == 0xB5)
        return 0x3BC;
    if (c == 0x178)
        return 0xFF;
    // Latin Extended-A pairs capitals with the next code point, save for the two ranges
    // that start a pair on an odd value and the few letters without a simple folding (U+0130,
    // U+0131, U+0138, U+0149).
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1u;
    // Here capitals are odd: 0x139 becomes 0x13A, which stays as it is.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1u) ? c + 1 : c;
    if (c == 0x17F)
        return U's';
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    // Final sigma folds to the ordinary one, which the capital also reaches.
    if (c == 0x3C2)
        return 0x3C3;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

} // namespace vantrel
