#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pst/pst_bytes.h"

namespace vantrel::pst {

// The largest item a heap holds; larger values go to a subnode.
inline constexpr size_t kMaxHeapItem = 3580;

inline constexpr uint8_t kHeapTable = 0x7C;
inline constexpr uint8_t kHeapTree = 0xB5;
inline constexpr uint8_t kHeapProperties = 0xBC;

// A heap on a node (MS-PST's HN): items of at most kMaxHeapItem bytes, named by HIDs, in as many
// blocks as they need.
class HeapBuilder {
public:
    explicit HeapBuilder(uint8_t clientSignature);

    uint32_t Allocate(std::span<const uint8_t> item);
    void SetUserRoot(uint32_t hid) { userRoot_ = hid; }
    // The heap's blocks, each at most 8176 bytes, with their headers and page maps.
    std::vector<Bytes> Blocks() const;

private:
    struct Page {
        Bytes items;
        std::vector<uint16_t> starts;
    };

    static size_t HeaderSize(size_t pageIndex);
    static size_t Used(const Page& page, size_t pageIndex, size_t extra);
    Bytes BuildBlock(size_t pageIndex, const std::vector<uint8_t>& fillLevels) const;

    uint8_t clientSignature_;
    uint32_t userRoot_ = 0;
    std::vector<Page> pages_;
};

// A B-tree on a heap (MS-PST's BTH) of `records`, each a key of `keySize` bytes followed by its
// data, sorted by key here; returns the HID of its header.
uint32_t BuildHeapTree(HeapBuilder& heap, std::vector<Bytes> records, uint8_t keySize, uint8_t dataSize);

} // namespace vantrel::pst
