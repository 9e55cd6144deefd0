/*
 * Serves chunks out of one buffered stretch of the image, refilling it at the requested position
 * on a miss, so a returned pointer holds only until the next call.
 */
#include "carve/image_chunk_reader.h"

#include "engine/dbx_format.h"

#include <algorithm>

namespace vantrel {

ImageChunkReader::ImageChunkReader(FileApi& files, FileHandle image, uint64_t size, int tries)
    : files_(files)
    , image_(image)
    , size_(size)
    , tries_(tries)
    , buffer_(kReadAhead)
{
}

const unsigned char* ImageChunkReader::Chunk(int64_t position, ChainBreak* why)
{
    // Subtracting from the size avoids an overflowing sum: with 1000 bytes, position 472 still
    // fits and 473 does not.
    if (position < 0 || static_cast<uint64_t>(position) > size_
        || size_ - static_cast<uint64_t>(position) < kChunkSize) {
        *why = ChainBreak::PastEnd;
        return nullptr;
    }
    auto at = static_cast<uint64_t>(position);
    if (at >= start_ && at + kChunkSize <= start_ + bytes_) {
        return buffer_.data() + (at - start_);
    }
    // Emptied first, since a failed read may leave the buffer partly overwritten.
    bytes_ = 0;
    auto want = static_cast<uint32_t>(std::min<uint64_t>(kReadAhead, size_ - at));
    for (int attempt = 0; attempt < tries_; ++attempt) {
        uint32_t got = 0;
        if (files_.ReadAt(image_, at, buffer_.data(), want, &got) && got >= kChunkSize) {
            start_ = at;
            bytes_ = got;
            return buffer_.data();
        }
    }
    *why = ChainBreak::ReadFailed;
    return nullptr;
}

} // namespace vantrel
