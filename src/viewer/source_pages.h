#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vantrel {

// How much of a message's source a view shows at once: a page of a large message. A text view
// takes some hundred bytes for each line it holds, so a page holds a bounded number of lines too.
inline constexpr size_t kSourcePageBytes = 1024 * 1024;
inline constexpr size_t kSourcePageLines = 16 * 1024;

// Where each page of `source` begins: pages of at most `pageBytes` and `pageLines` lines, each
// ending after a line end, or cut at `pageBytes` when it holds none. One page, at 0, for a
// short source. Linear in the source's size.
std::vector<size_t> SourcePageStarts(
    std::string_view source, size_t pageBytes = kSourcePageBytes, size_t pageLines = kSourcePageLines);

} // namespace vantrel
