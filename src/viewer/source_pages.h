#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vantrel {

// How much of a message's source a view shows at once: a page of a large message.
inline constexpr size_t kSourcePageBytes = 1024 * 1024;

// Where each page of `source` begins: pages of at most `pageBytes`, each ending after the last
// line end within it, or cut there when it holds none. One page, at 0, for a short source.
std::vector<size_t> SourcePageStarts(std::string_view source, size_t pageBytes = kSourcePageBytes);

} // namespace vantrel
