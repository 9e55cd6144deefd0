/*
 * Steps through the image in blocks of kReadSize and tests the header at every fourth byte,
 * passing candidates to the sorter and noting signatures at aligned positions. Each read reaches a
 * little past its step, so headers that straddle two blocks are seen whole, yet each position
 * belongs to one block only. A block that stays unreadable is counted and passed over, while a
 * failed spill or a stop ends the scan.
 */
#include "carve/image_scanner.h"

#include <algorithm>
#include <bit>

namespace vantrel {
namespace {

    constexpr uint32_t kBlock = 16; // positions tested at once for a blockSize of 512
    constexpr uint32_t kHeaderReach = 28; // bytes a tested position needs, as in the mailbox scan
    // The last position of a step lies 4 bytes before its end and needs 28, so 24 must come from
    // beyond it.
    constexpr uint32_t kOverlap = kHeaderReach - 4;

    constexpr uint32_t kBits[kBlock] = { 1u << 0, 1u << 1, 1u << 2, 1u << 3, 1u << 4, 1u << 5, 1u << 6, 1u << 7,
        1u << 8, 1u << 9, 1u << 10, 1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15 };

    // Bit j is set when the word at `at + 4j + 4` (the blockSize of position j) is 512. A
    // fixed count of plain comparisons and a table of bits, so that the compiler makes
    // them side by side.
    uint32_t BlockSizeMask(const unsigned char* at)
    {
        uint32_t mask = 0;
        for (uint32_t j = 0; j < kBlock; ++j) {
            mask |= LoadLe32(at + 4 * j + 4) == kChunkDataSize ? kBits[j] : 0;
        }
        return mask;
    }

} // namespace

ImageScanner::ImageScanner(FileApi& files, FileHandle image, uint64_t size, uint32_t alignment)
    : files_(files)
    , image_(image)
    , size_(size)
    , alignment_(std::max<uint32_t>(1, alignment))
    , buffer_(std::min<uint64_t>(kReadSize, size) + kOverlap)
{
}

ImageScan ImageScanner::Scan(CandidateSorter& sorter, const Progress& progress, const std::stop_token& stop)
{
    ImageScan scan;
    for (uint64_t start = 0; start + kHeaderReach <= size_; start += kReadSize) {
        if (stop.stop_requested()) {
            scan.stopped = true;
            break;
        }
        progress(start, size_);
        uint32_t got = 0;
        if (!ReadBlock(start, &got)) {
            scan.unreadableBytes += std::min<uint64_t>(kReadSize, size_ - start);
            continue;
        }
        // Positions whose 28 bytes lie in the image, within this block's step.
        uint64_t last = std::min<uint64_t>(start + kReadSize - 4, (size_ & ~uint64_t { 3 }) - kHeaderReach);
        // For an image of 1000 bytes the last position is 972, which makes 972 / 4 + 1 = 244
        // positions.
        auto positions = static_cast<uint32_t>((last - start) / 4 + 1);
        FindSignatures(start, got, scan);
        if (!ScanBlock(start, positions, sorter)) {
            scan.spillFailed = true;
            break;
        }
    }
    progress(size_, size_);
    return scan;
}

bool ImageScanner::ReadBlock(uint64_t start, uint32_t* got)
{
    uint64_t want = std::min<uint64_t>(buffer_.size(), size_ - start);
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        // A short read counts as a failure, because the caller derives its positions from the
        // image size and not from what arrived.
        if (files_.ReadAt(image_, start, buffer_.data(), static_cast<uint32_t>(want), got) && *got == want) {
            return true;
        }
    }
    return false;
}

bool ImageScanner::ScanBlock(uint64_t start, uint32_t positions, CandidateSorter& sorter)
{
    uint32_t i = 0;
    // False only when the sorter could not take the record; a position that is no candidate gives
    // true.
    auto test = [&](uint32_t index) {
        ChunkHeader header = LoadChunkHeader(buffer_.data() + 4 * index);
        int64_t shift = 0;
        return !IsCarveCandidate(header, start + 4 * index, alignment_, &shift)
            || sorter.Add(CarveRecord { shift, header.selfOffset, header.nextOffset });
    };
    for (; i + kBlock <= positions; i += kBlock) {
        // The mask merely picks the positions worth a full test. Clearing the lowest set bit each
        // time visits them in ascending order: bits 2 and 5 give i + 2, then i + 5.
        for (uint32_t mask = BlockSizeMask(buffer_.data() + 4 * i); mask != 0; mask &= mask - 1) {
            if (!test(i + static_cast<uint32_t>(std::countr_zero(mask)))) {
                return false;
            }
        }
    }
    // The fewer than 16 positions left over are tested one by one.
    for (; i < positions; ++i) {
        if (!test(i)) {
            return false;
        }
    }
    return true;
}

void ImageScanner::FindSignatures(uint64_t start, uint32_t got, ImageScan& scan) const
{
    // Rounds up to the next multiple: a start of 4194304 with an alignment of 3000 gives 4197000.
    // Stopping at the step's end leaves the overlap to the next block, so no signature is listed
    // twice.
    uint64_t first = (start + alignment_ - 1) / alignment_ * alignment_;
    for (uint64_t at = first; at < start + kReadSize && at + 4 <= start + got; at += alignment_) {
        if (LoadLe32(buffer_.data() + (at - start)) == kMailboxSignature) {
            scan.signatures.push_back(at);
        }
    }
}

} // namespace vantrel
