/*
 * Packs items into heap pages and turns the pages into blocks, each with a header, the items and a
 * map of where they start. Allocate fills the last page and returns the identifier by which other
 * structures refer to the item. BuildHeapTree stores a sorted tree through Allocate, from the
 * leaves up. The user root and all items must be in place before Blocks is called.
 */
#include "pst/heap_builder.h"

#include <algorithm>

#include "pst/ndb_writer.h"

namespace vantrel::pst {

namespace {

    size_t AlignUp2(size_t value)
    {
        return (value + 1) & ~size_t { 1 };
    }

    // How full a heap block is, in the sixteen steps a reader looks for room by.
    uint8_t FillLevel(size_t freeBytes)
    {
        // The first limit that the free space reaches gives the level: 4000 bytes free is level 0,
        // 300 is level 9, and fewer than 8 is level 15.
        constexpr size_t kLimits[] = { 3584, 2560, 2048, 1792, 1536, 1280, 1024, 768, 512, 256, 128, 64, 32, 16, 8 };
        for (uint8_t level = 0; level < 15; ++level)
            if (freeBytes >= kLimits[level])
                return level;
        return 15;
    }

} // namespace

HeapBuilder::HeapBuilder(uint8_t clientSignature)
    : clientSignature_(clientSignature)
{
}

size_t HeapBuilder::HeaderSize(size_t pageIndex)
{
    // Page 0 has the full header. Pages 8, 136, 264 and so on carry 2 bytes of map offset and 64
    // bytes of fill levels, for 128 pages at half a byte each.
    if (pageIndex == 0)
        return 12;
    return (pageIndex % 128 == 8) ? 66 : 2;
}

// Bytes the page would take with `extra` more item bytes and one more item in its map.
size_t HeapBuilder::Used(const Page& page, size_t pageIndex, size_t extra)
{
    const size_t items = HeaderSize(pageIndex) + page.items.size() + extra;
    // The map takes 4 bytes of counts and 2 for each start; the 2 added to the size stand for the
    // new item and the closing end offset.
    return AlignUp2(items) + 4 + 2 * (page.starts.size() + 2);
}

uint32_t HeapBuilder::Allocate(std::span<const uint8_t> item)
{
    // An item is never split over pages, and earlier pages are not searched for room.
    if (pages_.empty() || Used(pages_.back(), pages_.size() - 1, item.size()) > kMaxBlockData)
        pages_.emplace_back();
    Page& page = pages_.back();
    const size_t pageIndex = pages_.size() - 1;
    page.starts.push_back(static_cast<uint16_t>(HeaderSize(pageIndex) + page.items.size()));
    AppendBytes(page.items, item);
    // The page index goes in the high half and the item's number, counted from 1, starts at bit 5.
    // The third item of page 1 is 0x10060.
    return static_cast<uint32_t>((pageIndex << 16) | (page.starts.size() << 5));
}

Bytes HeapBuilder::BuildBlock(size_t pageIndex, const std::vector<uint8_t>& fillLevels) const
{
    const Page& page = pages_[pageIndex];
    const size_t headerSize = HeaderSize(pageIndex);
    const size_t mapAt = AlignUp2(headerSize + page.items.size());
    Bytes block(mapAt, 0);
    Put16(block.data(), static_cast<uint16_t>(mapAt));
    // Two levels share a byte, the earlier one in the low half. Places past the last page stay
    // zero.
    auto putLevels = [&](uint8_t* at, size_t first, size_t count) {
        for (size_t i = 0; i < count && first + i < fillLevels.size(); ++i)
            at[i / 2] |= static_cast<uint8_t>(fillLevels[first + i] << ((i % 2) * 4));
    };
    if (pageIndex == 0) {
        block[2] = 0xEC;
        block[3] = clientSignature_;
        Put32(&block[4], userRoot_);
        putLevels(&block[8], 0, 8);
    } else if (headerSize == 66) {
        putLevels(&block[2], pageIndex, 128);
    }
    std::copy(page.items.begin(), page.items.end(), block.begin() + static_cast<ptrdiff_t>(headerSize));
    Append16(block, static_cast<uint16_t>(page.starts.size()));
    Append16(block, 0);
    for (uint16_t start : page.starts)
        Append16(block, start);
    // The closing entry gives the last item its length, as each item ends where the next entry
    // points.
    Append16(block, static_cast<uint16_t>(headerSize + page.items.size()));
    return block;
}

std::vector<Bytes> HeapBuilder::Blocks() const
{
    std::vector<uint8_t> fillLevels;
    // All levels are needed before the first block is built, because a header describes pages that
    // come after it. The 2 added back is the map entry Used reserves for a new item.
    for (size_t i = 0; i < pages_.size(); ++i)
        fillLevels.push_back(FillLevel(kMaxBlockData - Used(pages_[i], i, 0) + 2));
    std::vector<Bytes> blocks;
    for (size_t i = 0; i < pages_.size(); ++i)
        blocks.push_back(BuildBlock(i, fillLevels));
    // A heap without items still gives one block, with a header and an empty map.
    if (blocks.empty()) {
        HeapBuilder empty(clientSignature_);
        empty.pages_.emplace_back();
        empty.userRoot_ = userRoot_;
        blocks.push_back(empty.BuildBlock(0, { 0 }));
    }
    return blocks;
}

uint32_t BuildHeapTree(HeapBuilder& heap, std::vector<Bytes> records, uint8_t keySize, uint8_t dataSize)
{
    // Keys are stored low byte first, so they are compared from their last byte back, which gives
    // numeric order: 0x0100 comes after 0x00FF. The data behind the key is skipped.
    std::sort(records.begin(), records.end(), [keySize](const Bytes& a, const Bytes& b) {
        return std::lexicographical_compare(
            a.rbegin() + (a.size() - keySize), a.rend(), b.rbegin() + (b.size() - keySize), b.rend());
    });
    uint32_t root = 0;
    uint8_t levels = 0;
    size_t recordSize = keySize + dataSize;
    // Each pass packs one level and makes an index record for each item, until one item is left.
    // With 8-byte records an item holds 447, so 1000 records make 3 leaves; with 4-byte keys their
    // index fits one item, and levels ends at 1. No records leave root and levels at 0.
    while (!records.empty()) {
        const size_t perItem = kMaxHeapItem / recordSize;
        std::vector<Bytes> upper;
        for (size_t first = 0; first < records.size(); first += perItem) {
            Bytes item;
            for (size_t i = first; i < std::min(records.size(), first + perItem); ++i)
                AppendBytes(item, records[i]);
            const uint32_t hid = heap.Allocate(item);
            // The records are sorted, so the first key is the lowest in its item.
            Bytes index(records[first].begin(), records[first].begin() + keySize);
            Append32(index, hid);
            upper.push_back(std::move(index));
        }
        if (upper.size() == 1) {
            root = Get32(&upper[0][keySize]);
            break;
        }
        records = std::move(upper);
        recordSize = keySize + 4;
        ++levels;
    }
    Bytes header { kHeapTree, keySize, dataSize, levels };
    Append32(header, root);
    return heap.Allocate(header);
}

} // namespace vantrel::pst
