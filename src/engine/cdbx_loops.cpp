#include "engine/cdbx.h"

#include <algorithm>
#include <new>

namespace vantrel {
namespace {

    constexpr uint32_t kNoChunk = UINT32_MAX;

} // namespace

// Each chunk's successor as an index into the table, taken before SortLinks puts the links in
// an order of their own. Most links name the chunk that follows in the file, which is tried
// before a search. Left empty where the offsets do not ascend or the memory cannot be had: the
// loops are then not looked for.
void CDbx::MapSuccessors()
{
    successors_.clear();
    const uint32_t* offsets = chunkOffsets_.get();
    if (!std::is_sorted(offsets, offsets + chunkCount_, std::less_equal<>())) {
        return;
    }
    try {
        successors_.resize(chunkCount_);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        const uint32_t link = chunkLinks_[i];
        if (i + 1 < chunkCount_ && offsets[i + 1] == link) {
            successors_[i] = i + 1;
            continue;
        }
        const uint32_t* found = std::lower_bound(offsets, offsets + chunkCount_, link);
        const bool known = link != 0 && found != offsets + chunkCount_ && *found == link;
        successors_[i] = known ? static_cast<uint32_t>(found - offsets) : kNoChunk;
    }
}

// Every chunk that a chain from a head reaches is marked; what stays unmarked are chains that
// come back on themselves and that no head leads into. Each such loop starts at its chunk
// nearest the file's start, which the walk in file order meets first.
void CDbx::FindLoops()
{
    loopStarts_.clear();
    loopChunkCount_ = 0;
    if (successors_.size() != chunkCount_ || chunkCount_ == 0) {
        successors_ = {};
        return;
    }
    std::vector<bool> reached(chunkCount_, false);
    auto walk = [&](uint32_t from) {
        uint32_t marked = 0;
        for (uint32_t at = from; at != kNoChunk && !reached[at]; at = successors_[at], ++marked) {
            reached[at] = true;
        }
        return marked;
    };
    const uint32_t* offsets = chunkOffsets_.get();
    const uint32_t* end = offsets + chunkCount_;
    const uint32_t* found = offsets;
    for (uint32_t head : heads_) {
        // The heads come in file order from FindChainHeads: one walk along the offsets finds them all.
        if (found == end || *found > head) {
            found = std::lower_bound(offsets, end, head);
        }
        while (found != end && *found < head) {
            ++found;
        }
        if (found != end && *found == head) {
            walk(static_cast<uint32_t>(found - offsets));
        }
    }
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        if (!reached[i]) {
            loopStarts_.push_back(offsets[i]);
            loopChunkCount_ += walk(i);
        }
    }
    successors_ = {};
}

} // namespace vantrel
