/*
 * Follows nodes to their blocks and compares the allocation maps with what the trees use.
 * ReachData and ReachSubnodes descend through ReadBlock, which tallies each reference in
 * `reached_` for the later count check. CheckMaps goes over the file range by range, works out the
 * free space from the map bits, and then asks Allocated whether each known block and page is
 * marked as taken. It relies on the block and page tables that the B-tree walk has filled.
 */
#include <algorithm>

#include "pst/ndb_layout.h"
#include "pst/pst_bytes.h"
#include "pst_checker.h"

namespace vantrel::pst {

// Every call counts as one reference, so call it once for each BID met in a node or tree, not
// merely to look at a block again. An unknown BID or a block past the end gives an empty span; the
// constructor has already reported the latter.
std::span<const uint8_t> PstChecker::ReadBlock(uint64_t bid)
{
    const auto found = blocks_.find(bid);
    if (found == blocks_.end()) {
        Problem("BID " + std::to_string(bid) + " is in no B-tree entry");
        return {};
    }
    ++reached_[bid];
    if (found->second.ib + found->second.cb > file_.size())
        return {};
    return file_.subspan(found->second.ib, found->second.cb);
}

// A node's data: a block, or a tree of them whose totals must add up.
void PstChecker::ReachData(uint64_t bid, int level)
{
    const std::span<const uint8_t> block = ReadBlock(bid);
    // A BID without the internal bit names plain data, so there is nothing below it to follow.
    if (!(bid & kInternalBid) || block.empty())
        return;
    // Byte 1 is the tree level, 1 or 2. Below a parent it must be one less than the parent's; at
    // the top, where `level` is 0, either will do.
    if (block.size() < 8 || block[0] != 0x01 || (level && block[1] != level - 1) || block[1] < 1 || block[1] > 2) {
        Problem("bad data tree block " + std::to_string(bid));
        return;
    }
    dataDepth_ = std::max<int>(dataDepth_, block[1]);
    const uint16_t count = Get16(&block[2]);
    uint64_t total = 0;
    // The second condition stops at the block's end when the stored count claims more entries than
    // fit.
    for (uint16_t i = 0; i < count && 8 + i * 8u + 8 <= block.size(); ++i) {
        const uint64_t child = Get64(&block[8 + i * 8u]);
        if (((child & kInternalBid) != 0) != (block[1] == 2))
            Problem("data tree child of the wrong kind");
        ReachData(child, block[1]);
        // A plain child adds its own size and an inner one the total stored in it, so children of
        // 8,000 and 500 bytes must give 8,500.
        if (const auto found = blocks_.find(child); found != blocks_.end()) {
            if (child & kInternalBid)
                total += Get32(file_.data() + found->second.ib + 4);
            else
                total += found->second.cb;
        }
    }
    if (total != Get32(&block[4]))
        Problem("data tree total does not add up");
}

void PstChecker::ReachSubnodes(uint64_t bid)
{
    if (bid == 0)
        return;
    const std::span<const uint8_t> block = ReadBlock(bid);
    if (block.size() < 8 || block[0] != 0x02 || !(bid & kInternalBid)) {
        Problem("bad subnode block " + std::to_string(bid));
        return;
    }
    // A leaf has level 0 and counts as depth 1. Subnodes nested inside a subnode start a tree of
    // their own and do not add to the depth.
    subnodeDepth_ = std::max<int>(subnodeDepth_, block[1] + 1);
    // A leaf entry holds a key, a data BID and a BID for nested subnodes; an upper entry holds a
    // key and the BID of the block below.
    const size_t size = block[1] == 0 ? 24 : 16;
    const uint16_t count = Get16(&block[2]);
    uint64_t previous = 0;
    for (uint16_t i = 0; i < count && 8 + (i + 1) * size <= block.size(); ++i) {
        const uint8_t* entry = &block[8 + i * size];
        if (i > 0 && Get64(entry) <= previous)
            Problem("subnodes out of order");
        previous = Get64(entry);
        if (block[1] == 0) {
            ReachData(Get64(entry + 8), 0);
            ReachSubnodes(Get64(entry + 16));
        } else {
            ReachSubnodes(Get64(entry + 8));
        }
    }
}

void PstChecker::Allocated(uint64_t ib, uint64_t size, const std::string& what)
{
    // An `ib` below the first map wraps round here, but the test that follows rejects it before
    // any map byte is read.
    const uint64_t range = (ib - kFirstAMapOffset) / kAMapCoverage;
    const uint64_t begin = kFirstAMapOffset + range * kAMapCoverage;
    if (ib < kFirstAMapOffset || ib + size > begin + kAMapCoverage) {
        Problem(what + " lies across an allocation map's range");
        return;
    }
    const uint8_t* bits = file_.data() + begin;
    // One bit stands for 64 bytes, highest bit first. A 512-byte page 1,024 bytes into its range
    // needs slots 16 to 23 set. The first clear bit ends the check, so an item is reported once.
    for (uint64_t slot = (ib - begin) / 64; slot < (ib + size - begin + 63) / 64; ++slot)
        if (!(bits[slot / 8] & (0x80 >> (slot % 8)))) {
            Problem(what + " is not allocated in its map");
            return;
        }
}

namespace {

    // The longest run of free 64-byte slots in the allocation map at `bits`.
    size_t LongestFreeRun(const uint8_t* bits)
    {
        // A set bit means taken and restarts the run. Bytes 0xC4 0xFF hold free runs of 3 and 2,
        // giving 3.
        size_t longest = 0, run = 0;
        for (size_t slot = 0; slot < kPageDataSize * 8; ++slot) {
            run = (bits[slot / 8] & (0x80 >> (slot % 8))) ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        return longest;
    }

} // namespace

// The page map, free map and free page map a range starts with, where it has them.
void PstChecker::CheckUpperMaps(uint64_t begin, uint64_t range)
{
    if (HasPMap(range))
        CheckPage(begin + kPageSize, kPagePMap, begin + kPageSize, false);
    if (HasFMap(range))
        CheckPage(FMapOffset(begin, range), kPageFMap, FMapOffset(begin, range), false);
    if (HasFPMap(range))
        CheckPage(FPMapOffset(begin, range), kPageFPMap, FPMapOffset(begin, range), false);
    // Map pages take up space in the range they describe, so they must be marked as taken there as
    // well.
    Allocated(begin, kPageSize * MapPages(range), "a map page");
}

// A free map may understate a range's longest free run, never overstate it.
void PstChecker::CheckFreeMaps(const std::vector<size_t>& longestFree)
{
    // Ranges before the first free map page are not looked at here. Each byte stands for one
    // range: if its longest run is 40 slots, 30 passes and 41 is reported, once per map page.
    for (uint64_t range = kHeaderFMapRanges; range < longestFree.size(); range += kFMapRanges) {
        const uint64_t ib = FMapOffset(kFirstAMapOffset + range * kAMapCoverage, range);
        for (size_t i = 0; i < kPageDataSize && range + i < longestFree.size(); ++i)
            if (file_[ib + i] > longestFree[range + i]) {
                Problem("free map at " + std::to_string(ib) + " overstates range " + std::to_string(range + i));
                break;
            }
    }
}

// Every map page whole and in its place; every block and page allocated in them; the free
// space the header gives is what they show.
void PstChecker::CheckMaps()
{
    uint64_t freeBytes = 0;
    std::vector<size_t> longestFree;
    for (uint64_t begin = kFirstAMapOffset; begin < fileEof_; begin += kAMapCoverage) {
        // Added before the page is checked, so that the index stays equal to the range number even
        // when a bad map is skipped.
        longestFree.push_back(0);
        if (!CheckPage(begin, kPageAMap, begin, false))
            continue;
        CheckUpperMaps(begin, (begin - kFirstAMapOffset) / kAMapCoverage);
        longestFree.back() = LongestFreeRun(file_.data() + begin);
        for (size_t i = 0; i < kPageDataSize; ++i)
            for (int bit = 0; bit < 8; ++bit)
                freeBytes += (file_[begin + i] & (0x80 >> bit)) ? 0 : 64;
    }
    CheckFreeMaps(longestFree);
    if (freeBytes != Get64(file_.data() + 200))
        Problem("free space in the header differs from the maps'");
    for (const auto& [bid, block] : blocks_)
        Allocated(block.ib, AlignUp(block.cb + 16u, 64), "block " + std::to_string(bid));
    for (const auto& [ib, bid] : pages_)
        Allocated(ib, kPageSize, "page " + std::to_string(bid));
    // No tree entry names this page, so its BID is taken from its own trailer; type, signature and
    // CRC are what is really tested.
    CheckPage(kDensityListOffset, kPageDList, Get64(file_.data() + kDensityListOffset + kPageDataSize + 8), true);
}

} // namespace vantrel::pst
