#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

using MimeParams = std::vector<std::pair<std::string, std::string>>;

// A Content-Type or Content-Disposition value: what precedes the first ';', trimmed and in
// lower case, and the parameters after it.
struct ParameterizedValue {
    std::string token;
    MimeParams params;
};

// Reads `value` (raw header bytes). Parameter names come out in lower case, the first of a
// repeated name wins, and values are UTF-8: RFC 2231 continuations and charsets joined and
// decoded, RFC 2047 words decoded wherever clients put them, raw 8-bit as the header reader reads it.
// Only the first 100 parameters are read.
ParameterizedValue ParseParameterized(std::string_view value);

} // namespace vantrel
