#include "engine/link_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <new>

namespace vantrel {
namespace {

    // A first-pass bucket of at most this many entries is sorted outright; a larger one is
    // split by the next byte first, after which the parts are small unless the file is
    // crafted (links that share all but their low bits lie close to each other).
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

    // Sorts values that share their bits from `shift + 8` up: split by the byte at `shift`
    // first, then each part by introsort, whose depth is bounded by its logarithm whatever
    // the order of the values.
    void SortBucket(uint32_t* values, uint32_t count, uint32_t shift)
    {
        if (count <= kSplitAbove) {
            std::sort(values, values + count);
            return;
        }
        std::array<uint32_t, 257> begin = PartitionByByte(values, count, shift);
        for (size_t part = 0; part < 256; ++part) {
            std::sort(values + begin[part], values + begin[part + 1]);
        }
    }

    // Two passes of an American flag sort on the highest byte that any value uses and the
    // byte below it, then introsort within the small parts. Links of a mailbox under 2 GiB
    // leave the top bits clear: a first pass on the top byte of the word would split them
    // into one or two buckets and the parts left would be large. The stack holds two levels
    // of bucket bounds, so runs and repeated values cannot exhaust it; a stop request is
    // honoured between buckets.
    void SortByBytes(uint32_t* values, uint32_t count, const std::stop_token& stop)
    {
        uint32_t used = 0;
        for (uint32_t i = 0; i < count; ++i) {
            used |= values[i];
        }
        uint32_t shift = std::max(static_cast<uint32_t>(std::bit_width(used)), 16u) - 8;
        std::array<uint32_t, 257> begin = PartitionByByte(values, count, shift);
        for (size_t bucket = 0; bucket < 256 && !stop.stop_requested(); ++bucket) {
            SortBucket(values + begin[bucket], begin[bucket + 1] - begin[bucket], shift - 8);
        }
    }

    // At most this share of the values may be set aside by SortMostlyAscending.
    constexpr uint32_t kAsideShare = 4;

    // The links of a mailbox come mostly in ascending order, as its chains run forward through
    // the file: a chain's end (0) or a jump back breaks the order here and there. One pass
    // keeps the values that ascend at the front and sets the others aside: a value below the
    // last one kept, or the last one kept when it alone stood too high. The few set aside are
    // sorted and merged back from the end. False, with the values still all in the span in
    // some order, when more than a quarter would have to be set aside or no room for them
    // can be had.
    bool SortMostlyAscending(uint32_t* values, uint32_t count)
    {
        uint32_t room = count / kAsideShare;
        std::unique_ptr<uint32_t[]> aside(new (std::nothrow) uint32_t[room]);
        if (!aside) {
            return false;
        }
        uint32_t kept = 0;
        uint32_t setAside = 0; // kept + setAside values have been looked at
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t value = values[i];
            if (kept == 0 || value >= values[kept - 1]) {
                values[kept++] = value;
                continue;
            }
            if (setAside == room) {
                std::copy(aside.get(), aside.get() + setAside, values + kept); // fills the gap up to i
                return false;
            }
            if (kept < 2 || value >= values[kept - 2]) {
                aside[setAside++] = values[kept - 1];
                values[kept - 1] = value;
            } else {
                aside[setAside++] = value;
            }
        }
        SortByBytes(aside.get(), setAside, {});
        // From the end down, the larger of the two next values: the kept ones are never
        // overwritten before they are read.
        uint32_t to = count;
        while (setAside > 0) {
            if (kept > 0 && values[kept - 1] > aside[setAside - 1]) {
                values[--to] = values[--kept];
            } else {
                values[--to] = aside[--setAside];
            }
        }
        return true;
    }

} // namespace

// In place, ascending and unsigned: mostly ascending values in two passes, any others by the
// bytes of their values.
void SortAscending(std::span<uint32_t> values, const std::stop_token& stop)
{
    if (values.size() < 2) {
        return;
    }
    auto count = static_cast<uint32_t>(values.size());
    if (!SortMostlyAscending(values.data(), count)) {
        SortByBytes(values.data(), count, stop);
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
