#include "engine/cdbx.h"

#include "engine/link_table.h"

namespace vantrel {
namespace {

    constexpr uint32_t kStopCheckInterval = 4096;

} // namespace

void CDbx::SortLinks()
{
    SortAscending({ chunkLinks_.get(), chunkCount_ }, stopToken_);
}

bool CDbx::IsLinked(uint32_t offset) const
{
    return ContainsSorted(chunkLinks(), offset);
}

void CDbx::FindChainHeads()
{
    heads_.clear();
    owner_->SetProgressRange(0, static_cast<int>(chunkCount_));
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        if (i % kStopCheckInterval == 0 && StopRequested()) {
            return;
        }
        owner_->SetProgressPos(static_cast<int>(i + 1));
        if (!IsLinked(chunkOffsets_[i])) {
            AddHead(chunkOffsets_[i]);
        }
    }
}

} // namespace vantrel
