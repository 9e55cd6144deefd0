#pragma once

#include <cstdint>

namespace vantrel::pst {

// Fixed places and sizes of a Unicode PST (MS-PST).
inline constexpr uint64_t kPageSize = 512;
inline constexpr uint64_t kDensityListOffset = 0x4200;
inline constexpr uint64_t kFirstAMapOffset = 0x4400;
// Each allocation map covers this much, itself included: 496 bytes of bits, 64 bytes a bit.
inline constexpr uint64_t kAMapCoverage = 496 * 8 * 64;
// Every eighth map range also starts with a (deprecated) page map after its allocation map.
inline constexpr uint64_t kAMapsPerPMap = 8;

// Where the free maps (FMap, one byte per allocation map: its longest free run) and the free page
// maps (FPMap, one bit per page map) sit. MS-PST gives their coverage, not their offsets, so the
// placement follows from it: the header's 128-byte FMap describes the first 128 ranges, so the
// first FMap page belongs to range 128 and each next one 496 ranges (its 496 bytes) later; the
// header's 128-byte FPMap describes 1024 page maps, i.e. 8192 ranges, so the first FPMap page
// belongs to range 8192 and each next one 496 * 8 page maps (31744 ranges) later. Like a page map,
// each sits at the start of the first range it describes: after that range's allocation map, then
// its page map, then its FMap when the range has them.
inline constexpr uint64_t kHeaderFMapRanges = 128;
inline constexpr uint64_t kFMapRanges = 496;
inline constexpr uint64_t kHeaderFPMapRanges = 128 * 8 * kAMapsPerPMap;
inline constexpr uint64_t kFPMapRanges = 496 * 8 * kAMapsPerPMap;
inline constexpr uint64_t kHeaderSize = 564;
inline constexpr size_t kPageDataSize = 496;
inline constexpr size_t kBTreeEntryBytes = 488;

inline constexpr uint8_t kPageBBT = 0x80;
inline constexpr uint8_t kPageNBT = 0x81;
inline constexpr uint8_t kPagePMap = 0x83;
inline constexpr uint8_t kPageFMap = 0x82;
inline constexpr uint8_t kPageAMap = 0x84;
inline constexpr uint8_t kPageFPMap = 0x85;
inline constexpr uint8_t kPageDList = 0x86;

inline constexpr uint8_t kBTreeEntrySize = 24;
inline constexpr uint8_t kNodeEntrySize = 32;
inline constexpr uint8_t kBTreeEntriesMax = 20;
inline constexpr uint8_t kNodeEntriesMax = 15;

// Internal blocks (trees of blocks, subnode trees) carry this bit in their BID.
inline constexpr uint64_t kInternalBid = 0x2;
inline constexpr size_t kTreeEntriesMax = (8176 - 8) / 8;
inline constexpr size_t kSubnodeLeafMax = (8176 - 8) / 24;
inline constexpr size_t kSubnodeBranchMax = (8176 - 8) / 16;

inline bool HasPMap(uint64_t range)
{
    return range % kAMapsPerPMap == 0;
}

inline bool HasFMap(uint64_t range)
{
    return range >= kHeaderFMapRanges && (range - kHeaderFMapRanges) % kFMapRanges == 0;
}

inline bool HasFPMap(uint64_t range)
{
    return range >= kHeaderFPMapRanges && (range - kHeaderFPMapRanges) % kFPMapRanges == 0;
}

// The map pages at the start of a range: its allocation map and those above.
inline uint64_t MapPages(uint64_t range)
{
    return 1 + (HasPMap(range) ? 1 : 0) + (HasFMap(range) ? 1 : 0) + (HasFPMap(range) ? 1 : 0);
}

// Offsets of a range's FMap and FPMap pages (valid only where the range has one).
inline uint64_t FMapOffset(uint64_t rangeBegin, uint64_t range)
{
    return rangeBegin + kPageSize * (HasPMap(range) ? 2 : 1);
}

inline uint64_t FPMapOffset(uint64_t rangeBegin, uint64_t range)
{
    return FMapOffset(rangeBegin, range) + (HasFMap(range) ? kPageSize : 0);
}

inline uint64_t AlignUp(uint64_t value, uint64_t align)
{
    return (value + align - 1) / align * align;
}

} // namespace vantrel::pst
