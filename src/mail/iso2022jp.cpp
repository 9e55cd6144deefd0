#include "mail/own_charsets.h"
#include "mail/utf8.h"

#include <utility>

namespace vantrel {

namespace {

    constexpr unsigned char kEscape = 0x1B;

    enum class JisSet { Ascii, Roman, Kanji };

    // The set an escape sequence at the start of `rest` selects, read as glibc reads them: a
    // sequence it does not know is text, but fewer than three bytes from the escape on are
    // a sequence cut short.
    bool ReadEscape(std::string_view rest, JisSet* set, size_t* used)
    {
        if (rest.size() < 3)
            return false;
        const std::string_view sequence = rest.substr(0, 3);
        *used = 3;
        if (sequence == "\x1B(B")
            *set = JisSet::Ascii;
        else if (sequence == "\x1B(J")
            *set = JisSet::Roman;
        else if (sequence == "\x1B$@" || sequence == "\x1B$B")
            *set = JisSet::Kanji;
        else
            *used = 0;
        return true;
    }

    // JIS X 0201 Roman differs from ASCII in two places.
    char32_t RomanCodePoint(unsigned char byte)
    {
        return byte == 0x5C ? char32_t { 0xA5 } : byte == 0x7E ? char32_t { 0x203E } : char32_t { byte };
    }

    bool IsJisByte(unsigned char byte)
    {
        return byte >= 0x21 && byte <= 0x7E;
    }

    // Rows 9 to 15 and 85 to 94 hold no JIS X 0208 character; code page 20932 gives some of
    // them vendors' or users' characters, which glibc refuses.
    bool IsJisRow(unsigned char lead)
    {
        return (lead >= 0x21 && lead <= 0x28) || (lead >= 0x30 && lead <= 0x74);
    }

    // A JIS X 0208 character from `bytes[at]` on.
    bool ReadKanji(std::string_view bytes, size_t at, const PairReader& readEucJp, std::string* out)
    {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (at + 1 >= bytes.size() || !IsJisRow(lead))
            return false;
        const auto trail = static_cast<unsigned char>(bytes[at + 1]);
        return IsJisByte(trail) && readEucJp(lead | 0x80, trail | 0x80, out);
    }

} // namespace

bool Iso2022JpToUtf8(std::string_view bytes, const PairReader& readEucJp, std::string* out)
{
    std::string utf8;
    JisSet set = JisSet::Ascii;
    for (size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        size_t used = 0;
        if (byte >= 0x80 || (byte == kEscape && !ReadEscape(bytes.substr(at), &set, &used)))
            return false;
        if (used > 0) {
            at += used;
        } else if (set == JisSet::Kanji && IsJisByte(byte)) {
            if (!ReadKanji(bytes, at, readEucJp, &utf8))
                return false;
            at += 2;
        } else {
            AppendUtf8(set == JisSet::Roman ? RomanCodePoint(byte) : char32_t { byte }, &utf8);
            ++at;
        }
    }
    *out = std::move(utf8);
    return true;
}

} // namespace vantrel
