#include "engine/link_table.h"

#include <algorithm>
#include <array>

namespace vantrel {
namespace {

    // A top-byte bucket of at most this many entries is sorted outright; a larger one is
    // split by its second byte first, after which the parts are small unless the file is
    // crafted (links that share their top 16 bits lie within 64 KiB of each other).
    constexpr uint32_t kSplitAbove = 64;

    // Moves every value into the bucket of the byte at `shift`, in place (one pass of an
    // American flag sort). Returns where each bucket begins; entry 256 is the end.
    std::array<uint32_t, 257> PartitionByByte(uint32_t* values, uint32_t count, uint32_t shift)
    {
        std::array<uint32_t, 257> begin {};
        for (uint32_t i = 0; i < count; ++i) {
            ++begin[((values[i] >> shift) & 0xFF) + 1];
        }
        for (size_t b = 1; b < begin.size(); ++b) {
            begin[b] += begin[b - 1];
        }
        std::array<uint32_t, 256> next {};
        std::copy(begin.begin(), begin.end() - 1, next.begin());
        for (uint32_t bucket = 0; bucket < 256; ++bucket) {
            while (next[bucket] < begin[bucket + 1]) {
                uint32_t value = values[next[bucket]];
                uint32_t home = (value >> shift) & 0xFF;
                if (home == bucket) {
                    ++next[bucket];
                } else {
                    std::swap(value, values[next[home]++]);
                    values[next[bucket]] = value;
                }
            }
        }
        return begin;
    }

    // Sorts values that share their top byte: split by the second byte, then each part by
    // introsort, whose depth is bounded by its logarithm whatever the order of the values.
    void SortBucket(uint32_t* values, uint32_t count)
    {
        if (count <= kSplitAbove) {
            std::sort(values, values + count);
            return;
        }
        std::array<uint32_t, 257> begin = PartitionByByte(values, count, 16);
        for (size_t part = 0; part < 256; ++part) {
            std::sort(values + begin[part], values + begin[part + 1]);
        }
    }

} // namespace

// In place, ascending and unsigned: two passes of an American flag sort on the top two
// bytes, then introsort within the small parts. The stack holds two levels of bucket
// bounds, so runs and repeated values cannot exhaust it; a stop request is honoured
// between buckets.
void SortAscending(std::span<uint32_t> values, const std::stop_token& stop)
{
    if (values.size() < 2) {
        return;
    }
    auto count = static_cast<uint32_t>(values.size());
    std::array<uint32_t, 257> begin = PartitionByByte(values.data(), count, 24);
    for (size_t bucket = 0; bucket < 256 && !stop.stop_requested(); ++bucket) {
        SortBucket(values.data() + begin[bucket], begin[bucket + 1] - begin[bucket]);
    }
}

// A binary search for the first link not below `offset`. It halves the range without a
// branch on the comparison: the analysis asks once per chunk, and the answers follow no
// pattern that a branch predictor could learn.
bool ContainsSorted(std::span<const uint32_t> sorted, uint32_t offset)
{
    if (sorted.empty()) {
        return false;
    }
    const uint32_t* base = sorted.data();
    auto remaining = static_cast<uint32_t>(sorted.size());
    while (remaining > 1) {
        uint32_t half = remaining / 2;
        base = base[half] < offset ? base + half : base;
        remaining -= half;
    }
    base += *base < offset ? 1 : 0;
    return base != sorted.data() + sorted.size() && *base == offset;
}

} // namespace vantrel
