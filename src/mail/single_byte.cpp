/*
 * Converts single-byte charsets to UTF-8 through a table for the upper 128 bytes, looked up among
 * the ISO-8859 parts first and the Windows and KOI8 ones second.
 */
#include "mail/own_charsets.h"
#include "mail/single_byte_tables.h"
#include "mail/utf8.h"

#include <utility>

namespace vantrel {

namespace {

    const UpperHalf* TableOf(std::string_view canonical)
    {
        const UpperHalf* table = Iso8859UpperHalf(canonical);
        return table != nullptr ? table : WindowsUpperHalf(canonical);
    }

} // namespace

bool IsSingleByte(std::string_view canonical)
{
    return TableOf(canonical) != nullptr;
}

bool SingleByteToUtf8(std::string_view canonical, std::string_view bytes, std::string* out)
{
    const UpperHalf* table = TableOf(canonical);
    if (table == nullptr)
        return false;
    std::string utf8;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char32_t codePoint = byte < 0x80 ? char32_t { byte } : char32_t { (*table)[byte - 0x80] };
        // A zero entry marks a refused byte, while byte 0 itself is a valid character. Failing
        // here leaves `*out` untouched, as the text is gathered in `utf8`.
        if (codePoint == 0 && byte != 0)
            return false;
        AppendUtf8(codePoint, &utf8);
    }
    *out = std::move(utf8);
    return true;
}

} // namespace vantrel
