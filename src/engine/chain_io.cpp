/*
 * Serves chunks from a read-ahead buffer and remembers which offsets a message has visited.
 * WalkChain inserts each offset before asking for its chunk, so a loop ends without another read.
 * A returned pointer holds only until the next Chunk call, which may refill the buffer.
 */
#include "engine/chain_io.h"

#include <algorithm>

namespace vantrel {

ChunkReader::ChunkReader(FileApi& files, FileHandle file, int tries, uint64_t limit)
    : files_(files)
    , file_(file)
    , tries_(tries)
    , limit_(limit)
    , buffer_(kReadAhead)
{
}

const unsigned char* ChunkReader::Chunk(uint32_t offset, uint32_t* bytes, ChainBreak* why)
{
    int64_t position = shift_ + int64_t { offset };
    if (offset >= limit_ || position < 0) {
        *why = ChainBreak::PastEnd;
        return nullptr;
    }
    auto at = static_cast<uint64_t>(position);
    if (at >= start_ && at + kChunkSize <= start_ + bytes_) {
        *bytes = kChunkSize;
        return buffer_.data() + (at - start_);
    }
    // A failed read may have overwritten part of the buffer; with zero bytes, no later call can
    // find a chunk in it.
    bytes_ = 0;
    for (int attempt = 0; attempt < tries_; ++attempt) {
        uint32_t got = 0;
        if (files_.ReadAt(file_, at, buffer_.data(), kReadAhead, &got)) {
            start_ = at;
            bytes_ = got;
            if (got < kChunkHeaderSize) {
                *why = ChainBreak::PastEnd;
                return nullptr;
            }
            *bytes = std::min(got, kChunkSize);
            return buffer_.data();
        }
    }
    *why = ChainBreak::ReadFailed;
    return nullptr;
}

void VisitedChunks::Clear()
{
    ascending_.clear();
    if (hashed_) {
        any_.clear();
        hashed_ = false;
    }
}

bool VisitedChunks::Insert(uint32_t offset)
{
    if (!hashed_ && (ascending_.empty() || offset > ascending_.back())) {
        ascending_.push_back(offset);
        return true;
    }
    // After 528 and 1584, offset 1056 moves both into the set; a second 1584 then returns false.
    if (!hashed_) {
        any_.insert(ascending_.begin(), ascending_.end());
        hashed_ = true;
    }
    return any_.insert(offset).second;
}

} // namespace vantrel
