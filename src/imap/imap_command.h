#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// `text` as an IMAP quoted string; nothing for text a quoted string cannot carry (CR, LF,
// NUL, and bytes past ASCII unless `eightBit`).
std::optional<std::string> QuotedString(std::string_view text, bool eightBit);

// An APPEND's internal date in quotes ("14-May-2003 12:30:00 +0000"); nothing for a year
// outside 1..9999.
std::optional<std::string> InternalDate(int64_t secondsUtc);

} // namespace vantrel
