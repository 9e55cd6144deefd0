#pragma once

#include "engine/dbx_format.h"
#include "engine/file_api.h"
#include "engine/io_buffer.h"
#include "engine/run_observer.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace vantrel {

// Reads chunks for the extraction and the carve, from a read-ahead buffer that is filled at
// the chunk asked for whenever that chunk does not lie in it whole. Chains and the heads that
// follow each other mostly run forward, so most chunks cost no system call.
class ChunkReader {
public:
    static constexpr uint32_t kReadAhead = 64 * 1024;

    // Offsets at or past `limit` are never read: a mailbox is read below kSeekLimit only.
    ChunkReader(FileApi& files, FileHandle file, int tries, uint64_t limit = kSeekLimit);

    // From now on offset 0 lies `shift` bytes into the file: where the carve found a mailbox.
    void SetShift(int64_t shift) { shift_ = shift; }

    // The chunk at `offset`, with `*bytes` of its 528 bytes in the file (fewer where the file
    // ends inside it, never fewer than its header); null when the header does not lie whole
    // in the file or the offset lies past the limit (PastEnd), or every read fails (ReadFailed).
    const unsigned char* Chunk(uint32_t offset, uint32_t* bytes, ChainBreak* why);

private:
    FileApi& files_;
    FileHandle file_;
    int tries_;
    uint64_t limit_;
    int64_t shift_ = 0;
    IoBytes buffer_;
    uint64_t start_ = 0;
    uint32_t bytes_ = 0;
};

// The offsets that one message has read, to notice a chain that comes back on itself.
// Most chains only go forward: those never touch the hash set.
class VisitedChunks {
public:
    void Clear();
    // False when the offset has been read before for this message.
    bool Insert(uint32_t offset);

private:
    std::vector<uint32_t> ascending_;
    std::unordered_set<uint32_t> any_;
    bool hashed_ = false;
};

// What a chain walk keeps from one message to the next while the file is open.
struct ChainTools {
    ChainTools(FileApi& files, FileHandle file, int tries, uint64_t limit = kSeekLimit)
        : reader(files, file, tries, limit)
    {
    }

    ChunkReader reader;
    VisitedChunks visited;
};

// Follows the chain from `head`, handing `piece(data, count)` every data byte of its chunks that
// lies in the file; a chunk that the file's end cuts inside its data ends the chain (PastEnd).
// `*why` says where a broken chain broke. A stop is never asked here: a message cut short
// would be left under its normal name as if it were whole.
template <typename Piece>
MessageOutcome WalkChain(ChainTools& chain, uint32_t head, ChainBreak* why, const Piece& piece)
{
    chain.visited.Clear();
    for (uint32_t current = head;;) {
        if (!chain.visited.Insert(current)) {
            *why = ChainBreak::Loop;
            return MessageOutcome::ChainBroken;
        }
        uint32_t bytes = 0;
        const unsigned char* chunk = chain.reader.Chunk(current, &bytes, why);
        if (chunk == nullptr) {
            return MessageOutcome::ChainBroken;
        }
        ChunkHeader header = LoadChunkHeader(chunk);
        if (!IsChainChunk(header, current)) {
            *why = ChainBreak::BadChunk;
            return MessageOutcome::ChainBroken;
        }
        uint32_t present = std::min(header.dataLength, bytes - kChunkHeaderSize);
        if (!piece(chunk + kChunkHeaderSize, present)) {
            return MessageOutcome::WriteFailed;
        }
        if (present < header.dataLength) {
            *why = ChainBreak::PastEnd;
            return MessageOutcome::ChainBroken;
        }
        current = header.nextOffset;
        if (current == 0) {
            return MessageOutcome::Complete;
        }
    }
}

} // namespace vantrel
