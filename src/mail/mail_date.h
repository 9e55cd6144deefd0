#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Seconds since the epoch (UTC) of an RFC 5322 date, obsolete forms included: optional
// weekday, optional seconds, two- and three-digit years, named and military zones, a
// missing zone taken as UTC, comments. Nothing for a date that is out of range or malformed.
std::optional<int64_t> ParseMailDate(std::string_view text);

// "2003-05-14T12:30:00Z"
std::string IsoUtc(int64_t seconds);

// "Wed May 14 12:30:00 2003", as asctime writes it, in UTC.
std::string AsctimeUtc(int64_t seconds);

// "2003-05-14 1230", for file names.
std::string NameDate(int64_t seconds);

} // namespace vantrel
