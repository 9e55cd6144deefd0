#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace vantrel::pst {

// The test suite's own reader of a whole PST in memory: checks the structures against the
// format's rules and lists every rule broken.
class PstChecker {
public:
    explicit PstChecker(std::span<const uint8_t> file);

    const std::vector<std::string>& Problems() const { return problems_; }
    size_t NodeCount() const { return nodes_.size(); }
    // The nodes of one type (the low five bits of their identifiers: 0x02 folders, 0x04 messages).
    size_t NodesOfType(uint32_t type) const
    {
        size_t count = 0;
        for (const auto& [nid, node] : nodes_) {
            count += (nid & 0x1F) == type ? 1 : 0;
        }
        return count;
    }
    size_t BlockCount() const { return blocks_.size(); }
    int NodeTreeDepth() const { return nodeDepth_; }
    // The largest level seen in a data tree (1 XBLOCK, 2 XXBLOCK) and in a subnode tree.
    int DataTreeDepth() const { return dataDepth_; }
    int SubnodeTreeDepth() const { return subnodeDepth_; }

private:
    struct Block {
        uint64_t ib;
        uint16_t cb, refs;
    };
    struct Node {
        uint64_t bidData, bidSub;
        uint32_t parent;
    };

    void Problem(const std::string& text) { problems_.push_back(text); }
    void CheckHeader();
    bool CheckPage(uint64_t ib, uint8_t type, uint64_t bid, bool signature);
    int WalkTree(uint64_t bid, uint64_t ib, uint8_t type, uint64_t low, int expectLevel);
    std::span<const uint8_t> ReadBlock(uint64_t bid);
    void ReachData(uint64_t bid, int level);
    void ReachSubnodes(uint64_t bid);
    void CheckMaps();
    void CheckUpperMaps(uint64_t begin, uint64_t range);
    void CheckFreeMaps(const std::vector<size_t>& longestFree);
    void CheckReferences();
    void Allocated(uint64_t ib, uint64_t size, const std::string& what);

    std::span<const uint8_t> file_;
    std::vector<std::string> problems_;
    std::map<uint64_t, Block> blocks_;
    std::map<uint32_t, Node> nodes_;
    // How many references to each block the nodes, data trees and subnode trees hold.
    std::map<uint64_t, size_t> reached_;
    std::vector<std::pair<uint64_t, uint64_t>> pages_;
    uint64_t fileEof_ = 0;
    int nodeDepth_ = 0, dataDepth_ = 0, subnodeDepth_ = 0;
};

} // namespace vantrel::pst
