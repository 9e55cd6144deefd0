#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Text written as format=flowed (RFC 3676), with "\n" line ends, as the lines it stands for:
// soft-broken lines of one quote depth joined, space-stuffing undone, and with `delSp` the
// space before each soft break removed. The signature separator "-- " stays a line of its own.
std::string JoinFlowed(std::string_view text, bool delSp);

} // namespace vantrel
