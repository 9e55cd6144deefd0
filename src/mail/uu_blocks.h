#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A uuencoded block within text: from its "begin NNN name" line to the end of its "end" line
// (or of its last data line when the "end" is missing).
struct UuBlock {
    size_t begin = 0;
    size_t end = 0;
    std::string name;
};

// Every uuencoded block of `text` whose begin line is followed by at least one data line or "end".
std::vector<UuBlock> FindUuBlocks(std::string_view text);

} // namespace vantrel
