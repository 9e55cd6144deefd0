#include "engine/cdbx.h"

#include "engine/link_table.h"

namespace vantrel {
namespace {

    constexpr uint32_t kStopCheckInterval = 4096;

} // namespace

void CDbx::SortLinks()
{
    MapSuccessors();
    SortAscending({ chunkLinks_.get(), chunkCount_ }, stopToken_);
}

bool CDbx::IsLinked(uint32_t offset) const
{
    return ContainsSorted(chunkLinks(), offset);
}

// The scan records the offsets ascending and the links are sorted, so one walk along both
// answers every chunk in turn; an offset below the one before (never from the scan) is
// searched for instead.
void CDbx::FindChainHeads()
{
    heads_.clear();
    owner_->SetProgressRange(0, static_cast<int>(chunkCount_));
    const uint32_t* link = chunkLinks_.get();
    const uint32_t* linksEnd = link + chunkCount_;
    uint32_t walked = 0;
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        if (i % kStopCheckInterval == 0 && StopRequested()) {
            return;
        }
        owner_->SetProgressPos(static_cast<int>(i + 1));
        uint32_t offset = chunkOffsets_[i];
        bool linked = false;
        if (offset >= walked) {
            while (link != linksEnd && *link < offset) {
                ++link;
            }
            linked = link != linksEnd && *link == offset;
            walked = offset;
        } else {
            linked = IsLinked(offset);
        }
        if (!linked) {
            AddHead(offset);
        }
    }
    FindLoops();
    if (headsForLoops_) {
        heads_.insert(heads_.end(), loopStarts_.begin(), loopStarts_.end());
    }
}

} // namespace vantrel
