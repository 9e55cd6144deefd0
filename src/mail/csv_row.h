#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// The first row of the index that lists every message written.
inline constexpr std::string_view kIndexHeaderRow = "file,date,from,subject,message_id,bytes,outcome\r\n";

// One RFC 4180 row ending in CRLF: a field holding a comma, a quote, CR or LF is put in
// quotes, with its quotes doubled.
std::string CsvRow(std::span<const std::string> fields);

} // namespace vantrel
