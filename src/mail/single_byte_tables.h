#pragma once

#include <array>
#include <string_view>

namespace vantrel {

// Bytes 0x80 to 0xFF of a single-byte charset as glibc's iconv reads them, 0 for a byte it
// refuses; every byte below 0x80 reads as ASCII.
using UpperHalf = std::array<char16_t, 128>;

// The ISO-8859 parts; null for any other charset.
const UpperHalf* Iso8859UpperHalf(std::string_view canonical);

// The Windows code pages 1250 to 1258, KOI8-R and KOI8-U; null for any other charset.
const UpperHalf* WindowsUpperHalf(std::string_view canonical);

} // namespace vantrel
