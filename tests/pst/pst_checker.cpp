/*
 * Checks a whole PST in memory as soon as a checker is constructed, gathering broken rules as text
 * instead of stopping at the first. The header comes first and leads into its two B-trees, whose
 * walk fills the tables of blocks and nodes. Blocks are then compared with their trailers, and
 * nodes are followed to the blocks they use. Reference counts and allocation maps come last,
 * because they need the finished tables and the tally of blocks reached.
 */
#include "pst_checker.h"

#include <algorithm>

#include "pst/ndb_layout.h"
#include "pst/pst_bytes.h"
#include "pst/pst_checksum.h"

namespace vantrel::pst {

namespace {

    std::string Hex(uint64_t value)
    {
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
        return text;
    }

} // namespace

PstChecker::PstChecker(std::span<const uint8_t> file)
    : file_(file)
{
    CheckHeader();
    // CheckHeader walks the trees too, so a bad tree page also ends the check here. Going on with
    // half-filled tables would report blocks as unreached only because their nodes were never
    // read.
    if (!problems_.empty())
        return;
    for (const auto& [bid, block] : blocks_) {
        // Data, padding and a 16-byte trailer fill a multiple of 64 bytes, with the trailer at the
        // very end: 48 bytes of data take 64, and 49 take 128.
        const uint64_t size = AlignUp(block.cb + 16u, 64);
        if (block.ib + size > file_.size()) {
            Problem("block " + Hex(bid) + " lies past the end");
            continue;
        }
        const uint8_t* trailer = file_.data() + block.ib + size - 16;
        if (Get16(trailer) != block.cb || Get64(trailer + 8) != bid)
            Problem("block " + Hex(bid) + ": trailer does not match its B-tree entry");
        if (Get16(trailer + 2) != BlockSignature(block.ib, bid))
            Problem("block " + Hex(bid) + ": bad signature");
        // The CRC covers the data alone, not the padding after it.
        if (Get32(trailer + 4) != PstCrc(file_.subspan(block.ib, block.cb)))
            Problem("block " + Hex(bid) + ": bad CRC");
    }
    for (const auto& [nid, node] : nodes_) {
        if (node.parent != 0 && !nodes_.contains(node.parent))
            Problem("node " + Hex(nid) + ": parent " + Hex(node.parent) + " is no node");
        if (node.bidData == 0)
            Problem("node " + Hex(nid) + " has no data");
        // These calls fill `reached_`, which the loop below and CheckReferences read, so they must
        // run for all nodes first. Level 0 marks the top of a data tree; a node without subnodes
        // has a `bidSub` of 0.
        ReachData(node.bidData, 0);
        ReachSubnodes(node.bidSub);
    }
    for (const auto& [bid, block] : blocks_)
        if (!reached_.contains(bid))
            Problem("block " + Hex(bid) + " is reached from no node");
    CheckReferences();
    CheckMaps();
}

void PstChecker::CheckHeader()
{
    // The fixed header offsets read below, up to byte 528, rely on this length.
    if (file_.size() < kHeaderSize + 0x4400) {
        Problem("file too short");
        return;
    }
    const uint8_t* h = file_.data();
    if (std::string_view(reinterpret_cast<const char*>(h), 4) != "!BDN" || h[8] != 'S' || h[9] != 'M'
        || Get16(h + 10) != 23)
        Problem("not a Unicode PST header");
    // The first sum is stored at 4, before the bytes it covers; the second covers bytes 8 to 523
    // and is stored right after them.
    if (Get32(h + 4) != PstCrc(file_.subspan(8, 471)) || Get32(h + 524) != PstCrc(file_.subspan(8, 516)))
        Problem("header CRC");
    if (h[512] != 0x80 || h[513] != 0 || h[248] != 0x02)
        Problem("header sentinel, encryption or map validity");
    fileEof_ = Get64(h + 184);
    if (fileEof_ != file_.size())
        Problem("header's end of file " + Hex(fileEof_) + " is not the size " + Hex(file_.size()));
    if (!problems_.empty())
        return;
    // A root has no parent entry to give its level or first key, hence the -1. Only the node
    // tree's depth is kept.
    nodeDepth_ = WalkTree(Get64(h + 216), Get64(h + 224), kPageNBT, 0, -1);
    WalkTree(Get64(h + 232), Get64(h + 240), kPageBBT, 0, -1);
    const uint64_t nextBid = Get64(h + 516);
    if (!blocks_.empty() && blocks_.rbegin()->first >= nextBid)
        Problem("next BID in the header is not past every block's");
}

// A block's reference count is one for its B-tree entry and one for each reference to it.
void PstChecker::CheckReferences()
{
    for (const auto& [bid, block] : blocks_) {
        const auto found = reached_.find(bid);
        const size_t references = found == reached_.end() ? 0 : found->second;
        // A block used by one node alone must have a count of 2, and one shared by two nodes 3.
        if (block.refs != references + 1)
            Problem("block " + Hex(bid) + ": reference count " + std::to_string(block.refs) + " for "
                + std::to_string(references) + " references");
    }
}

bool PstChecker::CheckPage(uint64_t ib, uint8_t type, uint64_t bid, bool signature)
{
    if (ib % kPageSize != 0 || ib + kPageSize > file_.size()) {
        Problem("page at " + Hex(ib) + " misplaced");
        return false;
    }
    const uint8_t* trailer = file_.data() + ib + kPageDataSize;
    // Trees pass the BID from the parent's entry, while map pages pass their own offset and must
    // hold 0 as signature.
    bool good = trailer[0] == type && trailer[1] == type && Get64(trailer + 8) == bid;
    good = good && Get16(trailer + 2) == (signature ? BlockSignature(ib, bid) : 0);
    good = good && Get32(trailer + 4) == PstCrc(file_.subspan(ib, kPageDataSize));
    if (!good)
        Problem("page at " + Hex(ib) + ": bad trailer or CRC");
    return good;
}

// Returns the depth below this page; `low` is the key the parent's entry gave it.
int PstChecker::WalkTree(uint64_t bid, uint64_t ib, uint8_t type, uint64_t low, int expectLevel)
{
    if (!CheckPage(ib, type, bid, true))
        return 0;
    pages_.emplace_back(ib, bid);
    const uint8_t* page = file_.data() + ib;
    const uint8_t count = page[kBTreeEntryBytes], max = page[kBTreeEntryBytes + 1];
    const uint8_t size = page[kBTreeEntryBytes + 2], level = page[kBTreeEntryBytes + 3];
    const bool leafOfNodes = type == kPageNBT && level == 0;
    // Passing this keeps the entries read below inside the page's entry area. Only leaves of the
    // node tree use the larger entry size.
    if (count > max || size * max > kBTreeEntryBytes || size != (leafOfNodes ? kNodeEntrySize : kBTreeEntrySize)) {
        Problem("page at " + Hex(ib) + ": bad counts");
        return 0;
    }
    // Pages below the root must be one level under their parent and at least half full: with room
    // for 15, 7 entries pass and 6 do not.
    if (expectLevel >= 0 && (level != expectLevel || count < max / 2))
        Problem("page at " + Hex(ib) + ": level or fill");
    uint64_t previous = 0;
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t* entry = page + i * size;
        const uint64_t key = Get64(entry);
        // The first key must equal the one in the parent's entry, and later ones must rise
        // strictly, so 10, 20, 20 is reported.
        if ((i == 0 && expectLevel >= 0 && key != low) || (i > 0 && key <= previous))
            Problem("page at " + Hex(ib) + ": keys out of order");
        previous = key;
        if (level > 0)
            WalkTree(Get64(entry + 8), Get64(entry + 16), type, key, level - 1);
        else if (type == kPageBBT)
            blocks_[key] = { Get64(entry + 8), Get16(entry + 16), Get16(entry + 18) };
        else
            nodes_[static_cast<uint32_t>(key)] = { Get64(entry + 8), Get64(entry + 16), Get32(entry + 24) };
    }
    return level + 1;
}

} // namespace vantrel::pst
