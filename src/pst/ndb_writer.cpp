/*
 * Writes the blocks of a PST file and remembers what Finish needs to index them. Allocate picks a
 * place that avoids the map pages, Stage gathers the bytes in a buffer, and Flush hands them to
 * the output. WriteData, WriteBlocks and WriteSubnodes cut larger content into blocks and return
 * the BID of the top one, which a caller then passes to AddNode or puts in a SubnodeEntry. The
 * lists blocks_, nodes_ and gaps_ grow along the way and are turned into B-trees and allocation
 * maps by Finish, which must come last.
 */
#include "pst/ndb_writer.h"

#include <algorithm>

#include "pst/ndb_layout.h"
#include "pst/pst_checksum.h"

namespace vantrel::pst {

NdbWriter::NdbWriter(IPstOutput& output)
    : output_(output)
    , next_(kFirstAMapOffset)
{
}

namespace {

    constexpr size_t kPendingMax = 1 << 20;
    // A gap up to this size between two writes is filled with zeros rather than written apart.
    constexpr uint64_t kPendingGapMax = 64 * 1024;

} // namespace

// Room for `size` bytes at `offset` among the pending bytes. Only past everything written so far
// does it fill a gap before it with zeros: below that, a gap may hold what was written earlier.
uint8_t* NdbWriter::Stage(uint64_t offset, size_t size)
{
    const uint64_t pendingEnd = pendingAt_ + pending_.size();
    // Pending bytes can be extended only while they end at the highest offset written so far. Once
    // Finish goes back to fill in map pages, this fails and those pages start a new run.
    const bool follows
        = !pending_.empty() && pendingEnd == written_ && offset >= pendingEnd && offset - pendingEnd <= kPendingGapMax;
    // The limit decides when to flush, not how much fits: a larger single write still gets its
    // room.
    if (!follows || pending_.size() + size > kPendingMax) {
        Flush();
        pendingAt_ = offset;
    }
    const size_t at = static_cast<size_t>(offset - pendingAt_);
    pending_.resize(at + size, 0);
    written_ = std::max(written_, offset + size);
    // The pointer is valid until the next Stage or Flush, which may move or clear the buffer, so
    // it must be filled at once.
    return pending_.data() + at;
}

bool NdbWriter::Flush()
{
    // After one failure nothing more is sent to the output, but the buffer is still cleared and so
    // does not grow without end.
    if (!pending_.empty() && !failed_ && !output_.WriteAt(pendingAt_, pending_.data(), pending_.size()))
        failed_ = true;
    pending_.clear();
    return !failed_;
}

bool NdbWriter::Write(uint64_t offset, std::span<const uint8_t> bytes)
{
    std::copy(bytes.begin(), bytes.end(), Stage(offset, bytes.size()));
    // Tells of failures up to the last flush; the bytes just staged may still be waiting, which is
    // why Finish ends with Flush.
    return !failed_;
}

// Space at the end of what is written so far, never over a map page nor across a map's range;
// what alignment or a range's end leaves unused is kept as a gap, free in the maps.
uint64_t NdbWriter::Allocate(uint64_t size, uint64_t align)
{
    // The size must fit in one range beside its map pages, or the loop would not end. On a new
    // file, range 0 has an allocation map and a page map, so the first block lands at 0x4400 + 2 *
    // 512 = 0x4800.
    uint64_t at = next_;
    for (;;) {
        const uint64_t range = (at - kFirstAMapOffset) / kAMapCoverage;
        const uint64_t rangeBegin = kFirstAMapOffset + range * kAMapCoverage;
        const uint64_t reserved = rangeBegin + kPageSize * MapPages(range);
        if (at < reserved) {
            at = reserved;
            continue;
        }
        const uint64_t aligned = AlignUp(at, align);
        const bool fits = aligned + size <= rangeBegin + kAMapCoverage;
        const uint64_t end = fits ? aligned : rangeBegin + kAMapCoverage;
        // Gaps are added in rising order, which AllocationMap relies on as it walks them. Skipped
        // map pages are not gaps, since they count as in use.
        if (end > at)
            gaps_.push_back({ at, end });
        if (fits) {
            next_ = aligned + size;
            return aligned;
        }
        at = end;
    }
}

uint64_t NdbWriter::WriteBlock(std::span<const uint8_t> data, bool internal)
{
    // Steps of 4 leave the low two bits free for the internal mark. As BIDs rise with each call,
    // blocks_ stays sorted, and WriteBlockBTree packs it without sorting.
    const uint64_t bid = nextBid_ | (internal ? kInternalBid : 0);
    nextBid_ += 4;
    // The 16-byte trailer ends the last 64-byte slot: 100 bytes of data take 128, with the trailer
    // at 112 and zeros between. The largest block, 8176 + 16, fills 8192 exactly.
    const uint64_t size = AlignUp(data.size() + 16, 64);
    const uint64_t ib = Allocate(size, 64);
    uint8_t* block = Stage(ib, size);
    std::copy(data.begin(), data.end(), block);
    uint8_t* trailer = block + size - 16;
    Put16(trailer, static_cast<uint16_t>(data.size()));
    Put16(trailer + 2, BlockSignature(ib, bid));
    Put32(trailer + 4, PstCrc(data));
    Put64(trailer + 8, bid);
    blocks_.push_back({ bid, ib, static_cast<uint16_t>(data.size()) });
    return failed_ ? 0 : bid;
}

// An XBLOCK (level 1) or XXBLOCK (level 2) over `bids`, cut into more than one when needed.
uint64_t NdbWriter::WriteTree(const std::vector<uint64_t>& bids, uint64_t totalBytes, uint8_t level)
{
    // Makes a single block, so bids may hold at most kTreeEntriesMax entries: 8 + 1021 * 8 = 8176
    // bytes.
    Bytes block;
    block.push_back(0x01);
    block.push_back(level);
    Append16(block, static_cast<uint16_t>(bids.size()));
    Append32(block, static_cast<uint32_t>(totalBytes));
    for (uint64_t bid : bids)
        Append64(block, bid);
    return WriteBlock(block, true);
}

uint64_t NdbWriter::WriteBlocks(const std::vector<std::span<const uint8_t>>& pieces)
{
    if (pieces.size() == 1)
        return WriteBlock(pieces[0]);
    std::vector<uint64_t> branches;
    uint64_t total = 0;
    for (size_t first = 0; first < pieces.size(); first += kTreeEntriesMax) {
        std::vector<uint64_t> leaves;
        uint64_t bytes = 0;
        for (size_t i = first; i < std::min(pieces.size(), first + kTreeEntriesMax); ++i) {
            leaves.push_back(WriteBlock(pieces[i]));
            bytes += pieces[i].size();
        }
        // Up to 1021 pieces need one XBLOCK and no level above. With 1022, two XBLOCKs of 1021 and
        // 1 pieces go under an XXBLOCK.
        if (pieces.size() <= kTreeEntriesMax)
            return WriteTree(leaves, bytes, 1);
        branches.push_back(WriteTree(leaves, bytes, 1));
        total += bytes;
    }
    return WriteTree(branches, total, 2);
}

uint64_t NdbWriter::WriteBlocks(const std::vector<Bytes>& pieces)
{
    return WriteBlocks(std::vector<std::span<const uint8_t>>(pieces.begin(), pieces.end()));
}

uint64_t NdbWriter::WriteData(std::span<const uint8_t> data)
{
    if (data.size() <= kMaxBlockData)
        return WriteBlock(data);
    std::vector<std::span<const uint8_t>> pieces;
    for (size_t at = 0; at < data.size(); at += kMaxBlockData)
        pieces.push_back(data.subspan(at, std::min(kMaxBlockData, data.size() - at)));
    return WriteBlocks(pieces);
}

uint64_t NdbWriter::WriteSubnodes(std::vector<SubnodeEntry> entries)
{
    if (entries.empty())
        return 0;
    // Entries must be in order of nid because the branch block lists each leaf by its first nid.
    // With 340 entries to a leaf, 341 make two leaves and a branch.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.nid < b.nid; });
    std::vector<std::pair<uint32_t, uint64_t>> leaves;
    for (size_t first = 0; first < entries.size(); first += kSubnodeLeafMax) {
        const size_t end = std::min(entries.size(), first + kSubnodeLeafMax);
        Bytes block { 0x02, 0x00 };
        Append16(block, static_cast<uint16_t>(end - first));
        Append32(block, 0);
        for (size_t i = first; i < end; ++i) {
            Append64(block, entries[i].nid);
            Append64(block, entries[i].bidData);
            Append64(block, entries[i].bidSub);
        }
        leaves.emplace_back(entries[first].nid, WriteBlock(block, true));
    }
    if (leaves.size() == 1)
        return leaves[0].second;
    Bytes branch { 0x02, 0x01 };
    Append16(branch, static_cast<uint16_t>(leaves.size()));
    Append32(branch, 0);
    for (const auto& [nid, bid] : leaves) {
        Append64(branch, nid);
        Append64(branch, bid);
    }
    return WriteBlock(branch, true);
}

void NdbWriter::AddNode(uint32_t nid, uint64_t bidData, uint64_t bidSub, uint32_t nidParent)
{
    nodes_.push_back({ nid, nidParent, bidData, bidSub });
    // The low five bits of a nid are its type, the rest its index. The counter keeps one past the
    // highest index seen: 0x200024 is type 4, index 0x10001, so next becomes 0x10002. WriteHeader
    // stores these counters, raised to a minimum for the type.
    uint32_t& next = nextNid_[nid & 0x1F];
    next = std::max(next, (nid >> 5) + 1);
}

} // namespace vantrel::pst
