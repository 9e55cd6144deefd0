#include <algorithm>

#include "pst/ndb_layout.h"
#include "pst/ndb_writer.h"
#include "pst/pst_checksum.h"

namespace vantrel::pst {

namespace {

    // Folders (type 0x02) and every other type start their counter at 0x400.
    constexpr uint32_t kNidTypeSearchFolder = 0x03, kNidTypeMessage = 0x04, kNidTypeAssocMessage = 0x08;

    uint32_t FirstNidIndex(size_t type)
    {
        switch (type) {
        case kNidTypeSearchFolder:
            return 0x4000;
        case kNidTypeMessage:
            return 0x10000;
        case kNidTypeAssocMessage:
            return 0x8000;
        default:
            return 0x400;
        }
    }

    void SealPage(Bytes& page, uint8_t type, uint64_t ib, uint64_t bid, bool signed_)
    {
        uint8_t* trailer = page.data() + kPageDataSize;
        trailer[0] = type;
        trailer[1] = type;
        Put16(trailer + 2, signed_ ? BlockSignature(ib, bid) : 0);
        Put32(trailer + 4, PstCrc(std::span(page.data(), kPageDataSize)));
        Put64(trailer + 8, bid);
    }

    // The longest run of free 64-byte slots an allocation map shows, as a free map holds it.
    uint8_t LongestFreeRun(const Bytes& allocationMap)
    {
        size_t longest = 0, run = 0;
        for (size_t slot = 0; slot < kPageDataSize * 8; ++slot) {
            run = (allocationMap[slot / 8] & (0x80 >> (slot % 8))) ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        return static_cast<uint8_t>(std::min<size_t>(longest, 0xFF));
    }

} // namespace

NdbWriter::PageRef NdbWriter::WritePage(
    std::span<const uint8_t> entries, uint8_t count, uint8_t max, uint8_t size, uint8_t level, uint8_t type)
{
    Bytes page(kPageSize, 0);
    std::copy(entries.begin(), entries.end(), page.begin());
    page[kBTreeEntryBytes] = count;
    page[kBTreeEntryBytes + 1] = max;
    page[kBTreeEntryBytes + 2] = size;
    page[kBTreeEntryBytes + 3] = level;
    const uint64_t bid = nextPageBid_++;
    const uint64_t ib = Allocate(kPageSize, kPageSize);
    SealPage(page, type, ib, bid, true);
    Write(ib, page);
    return { 0, bid, ib };
}

// Leaves hold `leafEntries` (with their `keys`), spread evenly; levels of branches above them
// until one page, the root, remains.
NdbWriter::PageRef NdbWriter::WriteBTree(
    std::vector<Bytes> entries, std::vector<uint64_t> keys, uint8_t entrySize, uint8_t max, uint8_t type)
{
    for (uint8_t level = 0;; ++level) {
        const size_t pages = std::max<size_t>(1, (entries.size() + max - 1) / max);
        std::vector<Bytes> upper;
        std::vector<uint64_t> upperKeys;
        size_t at = 0;
        for (size_t page = 0; page < pages; ++page) {
            const size_t count = (entries.size() - at) / (pages - page);
            Bytes packed;
            for (size_t i = at; i < at + count; ++i)
                AppendBytes(packed, entries[i]);
            PageRef ref = WritePage(packed, static_cast<uint8_t>(count), max, entrySize, level, type);
            ref.key = count ? keys[at] : 0;
            Bytes branch;
            Append64(branch, ref.key);
            Append64(branch, ref.bid);
            Append64(branch, ref.ib);
            upper.push_back(branch);
            upperKeys.push_back(ref.key);
            at += count;
            if (pages == 1)
                return ref;
        }
        entries = std::move(upper);
        keys = std::move(upperKeys);
        entrySize = kBTreeEntrySize;
        max = kBTreeEntriesMax;
    }
}

NdbWriter::PageRef NdbWriter::WriteBlockBTree()
{
    std::vector<Bytes> entries;
    std::vector<uint64_t> keys;
    entries.reserve(blocks_.size());
    for (const BlockEntry& block : blocks_) {
        Bytes entry;
        Append64(entry, block.bid);
        Append64(entry, block.ib);
        Append16(entry, block.cb);
        Append16(entry, 2);
        Append32(entry, 0);
        entries.push_back(std::move(entry));
        keys.push_back(block.bid);
    }
    return WriteBTree(std::move(entries), std::move(keys), kBTreeEntrySize, kBTreeEntriesMax, kPageBBT);
}

NdbWriter::PageRef NdbWriter::WriteNodeBTree()
{
    std::sort(nodes_.begin(), nodes_.end(), [](const auto& a, const auto& b) { return a.nid < b.nid; });
    std::vector<Bytes> entries;
    std::vector<uint64_t> keys;
    for (const NodeEntry& node : nodes_) {
        Bytes entry;
        Append64(entry, node.nid);
        Append64(entry, node.bidData);
        Append64(entry, node.bidSub);
        Append32(entry, node.nidParent);
        Append32(entry, 0);
        entries.push_back(std::move(entry));
        keys.push_back(node.nid);
    }
    return WriteBTree(std::move(entries), std::move(keys), kNodeEntrySize, kNodeEntriesMax, kPageNBT);
}

// The allocation map of the range at `begin`: a bit for each 64 bytes written and in no gap.
// Adds the free bytes it shows to `freeBytes`; `gap` walks the gaps in order across ranges.
Bytes NdbWriter::AllocationMap(uint64_t begin, size_t& gap, uint64_t& freeBytes) const
{
    Bytes page(kPageSize, 0);
    for (uint64_t slot = 0; slot < kAMapCoverage / 64; ++slot) {
        const uint64_t at = begin + slot * 64;
        while (gap < gaps_.size() && gaps_[gap].end <= at)
            ++gap;
        const bool inGap = gap < gaps_.size() && gaps_[gap].begin <= at;
        if (at < next_ && !inGap)
            page[slot / 8] |= static_cast<uint8_t>(0x80 >> (slot % 8));
        else
            freeBytes += 64;
    }
    return page;
}

// A deprecated map page whose bits all say "in use": the page maps and the free page maps.
void NdbWriter::WriteFullMap(uint8_t type, uint64_t ib)
{
    Bytes page(kPageSize, 0);
    std::fill(page.begin(), page.begin() + kPageDataSize, 0xFF);
    SealPage(page, type, ib, ib, false);
    Write(ib, page);
}

// The FMap page of `range`: for each of the 496 ranges from it, the longest free run its
// allocation map shows (0 past the end of the file).
void NdbWriter::WriteFreeMap(uint64_t range, const std::vector<uint8_t>& longestFree)
{
    Bytes page(kPageSize, 0);
    for (size_t i = 0; i < kPageDataSize && range + i < longestFree.size(); ++i)
        page[i] = longestFree[range + i];
    const uint64_t ib = FMapOffset(kFirstAMapOffset + range * kAMapCoverage, range);
    SealPage(page, kPageFMap, ib, ib, false);
    Write(ib, page);
}

// One allocation map per range up to the end of the file (whole ranges), with the page maps,
// free maps and free page maps at their intervals; returns the free bytes the maps show.
uint64_t NdbWriter::WriteMaps()
{
    const uint64_t ranges = (next_ - kFirstAMapOffset + kAMapCoverage - 1) / kAMapCoverage;
    fileEnd_ = kFirstAMapOffset + ranges * kAMapCoverage;
    uint64_t freeBytes = 0;
    size_t gap = 0;
    std::vector<uint8_t> longestFree(ranges);
    for (uint64_t range = 0; range < ranges; ++range) {
        const uint64_t begin = kFirstAMapOffset + range * kAMapCoverage;
        Bytes page = AllocationMap(begin, gap, freeBytes);
        longestFree[range] = LongestFreeRun(page);
        SealPage(page, kPageAMap, begin, begin, false);
        Write(begin, page);
        if (HasPMap(range))
            WriteFullMap(kPagePMap, begin + kPageSize);
        if (HasFPMap(range))
            WriteFullMap(kPageFPMap, FPMapOffset(begin, range));
    }
    for (uint64_t range = kHeaderFMapRanges; range < ranges; range += kFMapRanges)
        WriteFreeMap(range, longestFree);
    if (next_ < fileEnd_) {
        const Bytes zeros(64 * 1024, 0);
        for (uint64_t at = next_; at < fileEnd_; at += zeros.size())
            Write(at, std::span(zeros.data(), std::min<uint64_t>(zeros.size(), fileEnd_ - at)));
    }
    return freeBytes;
}

bool NdbWriter::WriteDensityList()
{
    Bytes page(kPageSize, 0);
    page[0] = 0x01;
    page[1] = 0;
    Put32(&page[4], static_cast<uint32_t>((fileEnd_ - kFirstAMapOffset) / kAMapCoverage - 1));
    SealPage(page, kPageDList, kDensityListOffset, nextPageBid_, true);
    ++nextPageBid_;
    return Write(kDensityListOffset, page);
}

bool NdbWriter::Finish()
{
    const PageRef nodes = WriteNodeBTree();
    const PageRef blocks = WriteBlockBTree();
    const uint64_t freeBytes = WriteMaps();
    WriteDensityList();
    WriteHeader(nodes, blocks, fileEnd_ - kAMapCoverage, freeBytes);
    return Flush();
}

bool NdbWriter::WriteHeader(const PageRef& nodes, const PageRef& blocks, uint64_t lastAMap, uint64_t freeBytes)
{
    Bytes header(kHeaderSize, 0);
    uint8_t* h = header.data();
    std::copy_n("!BDNSM", 4, h);
    std::copy_n("SM", 2, h + 8);
    Put16(h + 10, 23);
    Put16(h + 12, 19);
    h[14] = 1;
    h[15] = 1;
    Put64(h + 32, nextPageBid_);
    Put32(h + 40, 1);
    for (size_t type = 0; type < nextNid_.size(); ++type)
        Put32(h + 44 + type * 4, std::max(nextNid_[type], FirstNidIndex(type)));
    Put64(h + 184, fileEnd_);
    Put64(h + 192, lastAMap);
    Put64(h + 200, freeBytes);
    Put64(h + 216, nodes.bid);
    Put64(h + 224, nodes.ib);
    Put64(h + 232, blocks.bid);
    Put64(h + 240, blocks.ib);
    h[248] = 0x02;
    std::fill(h + 256, h + 512, 0xFF);
    h[512] = 0x80;
    Put64(h + 516, nextBid_);
    Put32(h + 4, PstCrc(std::span(h + 8, 471)));
    Put32(h + 524, PstCrc(std::span(h + 8, 516)));
    return Write(0, header);
}

} // namespace vantrel::pst
