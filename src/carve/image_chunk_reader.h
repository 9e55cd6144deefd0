#pragma once

#include "engine/file_api.h"
#include "engine/run_observer.h"

#include <cstdint>
#include <vector>

namespace vantrel {

// Reads whole chunks anywhere in an image of any size, from a read-ahead buffer filled at
// the chunk asked for whenever that chunk does not lie in it whole.
class ImageChunkReader {
public:
    static constexpr uint32_t kReadAhead = 64 * 1024;

    ImageChunkReader(FileApi& files, FileHandle image, uint64_t size, int tries);

    // The chunk's 528 bytes at `position`, or null when they do not lie in the image
    // (PastEnd) or the read fails on every try (ReadFailed).
    const unsigned char* Chunk(int64_t position, ChainBreak* why);

private:
    FileApi& files_;
    FileHandle image_;
    uint64_t size_;
    int tries_;
    std::vector<unsigned char> buffer_;
    uint64_t start_ = 0;
    uint32_t bytes_ = 0;
};

} // namespace vantrel
