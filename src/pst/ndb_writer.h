#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pst/pst_bytes.h"
#include "pst/pst_output.h"

namespace vantrel::pst {

// The most data one block holds: 8 KiB less its trailer.
inline constexpr size_t kMaxBlockData = 8176;

// One node below another node (a message's attachments and tables).
struct SubnodeEntry {
    uint32_t nid = 0;
    uint64_t bidData = 0;
    uint64_t bidSub = 0;
};

// The node database of a Unicode PST (MS-PST's NDB layer): blocks go out as they are made;
// only the B-tree entries are kept until Finish writes the B-trees, the maps and the header.
class NdbWriter {
public:
    explicit NdbWriter(IPstOutput& output);

    // One block of at most kMaxBlockData bytes; its BID, or 0 when the write failed.
    uint64_t WriteBlock(std::span<const uint8_t> data, bool internal = false);
    // Any length: one block, or the blocks under an XBLOCK or XXBLOCK.
    uint64_t WriteData(std::span<const uint8_t> data);
    // Pieces already cut to at most kMaxBlockData bytes each, as one data tree.
    uint64_t WriteBlocks(const std::vector<std::span<const uint8_t>>& pieces);
    uint64_t WriteBlocks(const std::vector<Bytes>& pieces);
    // The subnode tree (SLBLOCK, or SIBLOCK over SLBLOCKs); 0 for none.
    uint64_t WriteSubnodes(std::vector<SubnodeEntry> entries);

    void AddNode(uint32_t nid, uint64_t bidData, uint64_t bidSub, uint32_t nidParent);

    // B-trees, allocation maps, density list and header; true when every write succeeded.
    bool Finish();
    bool Failed() const { return failed_; }
    uint64_t FileSize() const { return fileEnd_; }

private:
    struct BlockEntry {
        uint64_t bid, ib;
        uint16_t cb;
    };
    struct NodeEntry {
        uint32_t nid, nidParent;
        uint64_t bidData, bidSub;
    };
    struct PageRef {
        uint64_t key, bid, ib;
    };
    struct Gap {
        uint64_t begin, end;
    };

    uint64_t Allocate(uint64_t size, uint64_t align);
    uint64_t WriteTree(const std::vector<uint64_t>& bids, uint64_t totalBytes, uint8_t level);
    bool Write(uint64_t offset, std::span<const uint8_t> bytes);
    uint8_t* Stage(uint64_t offset, size_t size);
    bool Flush();
    PageRef WritePage(
        std::span<const uint8_t> entries, uint8_t count, uint8_t max, uint8_t size, uint8_t level, uint8_t type);
    PageRef WriteBTree(
        std::vector<Bytes> leafEntries, std::vector<uint64_t> keys, uint8_t entrySize, uint8_t max, uint8_t type);
    PageRef WriteBlockBTree();
    PageRef WriteNodeBTree();
    Bytes AllocationMap(uint64_t begin, size_t& gap, uint64_t& freeBytes) const;
    void WriteFullMap(uint8_t type, uint64_t ib);
    void WriteFreeMap(uint64_t range, const std::vector<uint8_t>& longestFree);
    uint64_t WriteMaps();
    bool WriteDensityList();
    bool WriteHeader(const PageRef& nodes, const PageRef& blocks, uint64_t lastAMap, uint64_t freeBytes);

    IPstOutput& output_;
    uint64_t next_;
    uint64_t fileEnd_ = 0;
    uint64_t nextBid_ = 4;
    uint64_t nextPageBid_ = 1;
    std::vector<BlockEntry> blocks_;
    std::vector<NodeEntry> nodes_;
    std::vector<Gap> gaps_;
    std::array<uint32_t, 32> nextNid_ {};
    // Blocks and pages go out in order of offset, with small gaps between: they are gathered
    // here (the gaps as zeros) and written in large pieces.
    Bytes pending_;
    uint64_t pendingAt_ = 0;
    uint64_t written_ = 0;
    bool failed_ = false;
};

} // namespace vantrel::pst
