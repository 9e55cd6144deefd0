#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vantrel {

// Hands out names that no earlier name equals once case is folded, so that two messages
// never share a file, on case-insensitive file systems too. A repeated "X" becomes "X (2)",
// then "X (3)", cut so that the result stays within kMaxNameBytes.
class UniqueNames {
public:
    // `name` itself when it is new, else the first free "name (N)".
    std::string Add(std::string_view name);

    // The form two names are compared in: simple case folding (see SimpleCaseFold).
    static std::string Key(std::string_view name);

private:
    std::unordered_set<std::string> taken_;
    // The next suffix to try for each folded base name, so that many repeats stay cheap.
    std::unordered_map<std::string, unsigned> nextSuffix_;
};

} // namespace vantrel
