#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Base64 as mail readers take it: characters outside the alphabet skipped, missing padding
// supplied, and the data ending at the first padding that completes a group.
std::string DecodeBase64(std::string_view text);

// Quoted-printable: "=XX" decoded in either case, "=" before a line end (trailing blanks
// allowed) joins the lines, and any other "=" kept as it stands.
std::string DecodeQuotedPrintable(std::string_view text);

// The lines of a uuencoded block ("begin NNN name" to "end") as bytes; a line shorter than its
// length character says is read as if padded with spaces, which transports strip and which stand for zeros.
std::string DecodeUuencoded(std::string_view block);

} // namespace vantrel
