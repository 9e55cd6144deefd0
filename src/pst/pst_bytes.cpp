#include "pst/pst_bytes.h"

#include "mail/utf8.h"

namespace vantrel::pst {

Bytes Utf16(std::string_view utf8)
{
    Bytes out;
    out.reserve(utf8.size() * 2);
    for (size_t at = 0; at < utf8.size();) {
        const Utf8Step step = NextCodePoint(utf8, at);
        at += step.length;
        const char32_t code = step.valid ? step.codePoint : kReplacementCharacter;
        if (code >= 0x10000) {
            const char32_t rest = code - 0x10000;
            Append16(out, static_cast<uint16_t>(0xD800 + (rest >> 10)));
            Append16(out, static_cast<uint16_t>(0xDC00 + (rest & 0x3FF)));
        } else {
            Append16(out, static_cast<uint16_t>(code));
        }
    }
    return out;
}

std::string Utf8FromUtf16(std::span<const uint8_t> utf16)
{
    std::string out;
    for (size_t at = 0; at + 1 < utf16.size(); at += 2) {
        char32_t code = Get16(&utf16[at]);
        if (code >= 0xD800 && code < 0xDC00 && at + 3 < utf16.size()) {
            const char32_t low = Get16(&utf16[at + 2]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        AppendUtf8(code, &out);
    }
    return out;
}

} // namespace vantrel::pst
