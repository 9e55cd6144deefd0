#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// A UTF-8 folder name in IMAP's modified UTF-7 (RFC 3501, 5.1.3): printable ASCII as it is,
// "&" as "&-", everything else as UTF-16 in base64 with "," for "/" between "&" and "-".
// Nothing for text that is not UTF-8.
std::optional<std::string> EncodeModifiedUtf7(std::string_view utf8);

// The UTF-8 of a modified UTF-7 name; nothing for a form the encoder never writes (bad base64,
// printable ASCII or lone surrogates encoded, an unclosed shift, leftover bits).
std::optional<std::string> DecodeModifiedUtf7(std::string_view text);

} // namespace vantrel
