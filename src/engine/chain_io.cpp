#include "engine/chain_io.h"

#include "engine/dbx_format.h"

namespace vantrel {

ChunkReader::ChunkReader(FileApi& files, FileHandle file, int tries)
    : files_(files)
    , file_(file)
    , tries_(tries)
    , buffer_(kReadAhead)
{
}

const unsigned char* ChunkReader::Chunk(uint32_t offset)
{
    if (offset >= kSeekLimit) {
        return nullptr;
    }
    uint64_t at = offset;
    if (at >= start_ && at + kChunkSize <= start_ + bytes_) {
        return buffer_.data() + (at - start_);
    }
    bytes_ = 0;
    for (int attempt = 0; attempt < tries_; ++attempt) {
        uint32_t got = 0;
        if (files_.ReadAt(file_, at, buffer_.data(), kReadAhead, &got)) {
            start_ = at;
            bytes_ = got;
            return got >= kChunkSize ? buffer_.data() : nullptr;
        }
    }
    return nullptr;
}

MessageWriter::MessageWriter(FileApi& files)
    : files_(files)
{
    pending_.reserve(kFlushSize + kChunkDataSize);
}

void MessageWriter::Start(FileHandle file)
{
    file_ = file;
    pending_.clear();
}

bool MessageWriter::Append(const unsigned char* data, uint32_t count)
{
    pending_.insert(pending_.end(), data, data + count);
    return pending_.size() < kFlushSize || Flush();
}

bool MessageWriter::Finish()
{
    return Flush();
}

bool MessageWriter::Flush()
{
    if (pending_.empty()) {
        return true;
    }
    uint32_t written = 0;
    auto count = static_cast<uint32_t>(pending_.size());
    bool ok = files_.Write(file_, pending_.data(), count, &written) && written == count;
    pending_.clear();
    return ok;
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
    if (!hashed_) {
        any_.insert(ascending_.begin(), ascending_.end());
        hashed_ = true;
    }
    return any_.insert(offset).second;
}

} // namespace vantrel
