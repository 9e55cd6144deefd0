#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// Readers of our own for the charsets that Windows lacks or reads otherwise than glibc's
// iconv, so that every build gives the text the Linux build gives. Each returns false, with
// whatever it had appended to `*out` so far, for bytes that are not valid in its charset.

// Reads one character of a double-byte table given as its two bytes, appending its UTF-8;
// false when the table has no such character.
using PairReader = std::function<bool(unsigned char lead, unsigned char trail, std::string* out)>;

// True for the single-byte charsets that SingleByteToUtf8 reads: the ISO-8859 parts, the
// Windows code pages 1250 to 1258, KOI8-R and KOI8-U. Windows lacks ISO-8859-10, -14 and -16,
// and its code pages give characters or C1 controls for bytes that glibc reads otherwise or refuses.
bool IsSingleByte(std::string_view canonical);

bool SingleByteToUtf8(std::string_view canonical, std::string_view bytes, std::string* out);

// ISO-2022-JP: ASCII, JIS X 0201 Roman and JIS X 0208 (1978 and 1983) between their escapes.
// `readEucJp` reads a JIS X 0208 character given in its EUC-JP form (each byte + 0x80).
bool Iso2022JpToUtf8(std::string_view bytes, const PairReader& readEucJp, std::string* out);

// GB18030: one, two and four bytes. `readGbk` reads a two-byte character as code page 936
// does; the few where GB18030 differs from it, and every four-byte one, are read here.
bool Gb18030ToUtf8(std::string_view bytes, const PairReader& readGbk, std::string* out);

} // namespace vantrel
