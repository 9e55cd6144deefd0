#pragma once

#include <cstdint>
#include <span>
#include <stop_token>

namespace vantrel {

// Sorts in place, ascending and unsigned, on a small bounded stack whatever the order of the
// values; returns early, partly sorted, once a stop is requested.
void SortAscending(std::span<uint32_t> values, const std::stop_token& stop = {});

// True when the ascending `sorted` holds `offset`.
bool ContainsSorted(std::span<const uint32_t> sorted, uint32_t offset);

} // namespace vantrel
