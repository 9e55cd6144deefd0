#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The charset a mail client meant by `name` (any case, aliases as clients wrote them), as
// one of our canonical names such as "WINDOWS-1252" or "CP932"; empty when we do not know it.
std::string_view CanonicalCharset(std::string_view name);

// Converts `bytes` written in `charset` to UTF-8 into `*out`. False, with `*out` untouched,
// when the charset is unknown or the bytes are not valid in it.
bool ConvertToUtf8(std::string_view charset, std::string_view bytes, std::string* out);

} // namespace vantrel
