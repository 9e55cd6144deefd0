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
inline constexpr uint64_t kHeaderSize = 564;
inline constexpr size_t kPageDataSize = 496;
inline constexpr size_t kBTreeEntryBytes = 488;

inline constexpr uint8_t kPageBBT = 0x80;
inline constexpr uint8_t kPageNBT = 0x81;
inline constexpr uint8_t kPagePMap = 0x83;
inline constexpr uint8_t kPageAMap = 0x84;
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

inline uint64_t AlignUp(uint64_t value, uint64_t align)
{
    return (value + align - 1) / align * align;
}

} // namespace vantrel::pst
