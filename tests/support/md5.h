#pragma once

#include <string>

namespace vantrel::testing {

// The MD5 digest of `data` as 32 upper-case hex digits, the form the published lists use.
std::string Md5Hex(const std::string& data);

} // namespace vantrel::testing
