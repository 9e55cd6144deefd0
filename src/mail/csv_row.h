#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// The UTF-8 byte-order mark that begins every index file, so that a spreadsheet reads it as UTF-8.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The first row of the index that lists every message written.
inline constexpr std::string_view kIndexHeaderRow = "file,date,from,subject,message_id,bytes,outcome\r\n";

// `text` as a spreadsheet should show it and never run it: control bytes other than TAB, CR
// and LF dropped, and an apostrophe before a first character of = + - @ TAB or CR.
std::string CsvCell(const std::string& text);

// One RFC 4180 row ending in CRLF, each field made a CsvCell: a field holding a comma, a
// quote, CR or LF is put in quotes, with its quotes doubled.
std::string CsvRow(std::span<const std::string> fields);

} // namespace vantrel
