#include "engine/cdbx.h"

#include <algorithm>
#include <array>

namespace vantrel {
namespace {

    constexpr uint32_t kStopCheckInterval = 4096;

    // Moves every value into the bucket of its top byte, in place (one pass of an
    // American flag sort). Returns where each bucket begins; entry 256 is the end.
    std::array<uint32_t, 257> PartitionByTopByte(uint32_t* values, uint32_t count)
    {
        std::array<uint32_t, 257> begin{};
        for (uint32_t i = 0; i < count; ++i) {
            ++begin[(values[i] >> 24) + 1];
        }
        for (size_t b = 1; b < begin.size(); ++b) {
            begin[b] += begin[b - 1];
        }
        std::array<uint32_t, 256> next{};
        std::copy(begin.begin(), begin.end() - 1, next.begin());
        for (uint32_t bucket = 0; bucket < 256; ++bucket) {
            while (next[bucket] < begin[bucket + 1]) {
                uint32_t value = values[next[bucket]];
                uint32_t home = value >> 24;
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

} // namespace

// In place, ascending and unsigned. Each bucket is sorted by introsort, whose depth is
// bounded by its logarithm, so runs and repeated values cannot exhaust a small stack;
// a stop request is honoured between buckets.
void CDbx::SortLinks()
{
    if (chunkCount < 2) {
        return;
    }
    uint32_t* links = chunkLinks.get();
    std::array<uint32_t, 257> begin = PartitionByTopByte(links, chunkCount);
    for (size_t bucket = 0; bucket < 256 && !StopRequested(); ++bucket) {
        std::sort(links + begin[bucket], links + begin[bucket + 1]);
    }
}

bool CDbx::IsLinked(uint32_t offset) const
{
    uint32_t low = 0;
    uint32_t high = chunkCount;  // the range is [low, high)
    while (low < high) {
        uint32_t middle = low + (high - low - 1) / 2;
        uint32_t probe = chunkLinks[middle];
        if (probe == offset) {
            return true;
        }
        if (probe < offset) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return false;
}

void CDbx::FindChainHeads()
{
    owner->SetProgressRange(0, static_cast<int>(chunkCount));
    for (uint32_t i = 0; i < chunkCount; ++i) {
        if (i % kStopCheckInterval == 0 && StopRequested()) {
            return;
        }
        owner->SetProgressPos(static_cast<int>(i + 1));
        if (!IsLinked(chunkOffsets[i])) {
            AddHead(chunkOffsets[i]);
        }
    }
}

} // namespace vantrel
