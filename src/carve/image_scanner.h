#pragma once

#include "carve/candidate_sorter.h"
#include "engine/file_api.h"
#include "engine/io_buffer.h"

#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

namespace vantrel {

// What a pass over the image found besides the candidates.
struct ImageScan {
    std::vector<uint64_t> signatures; // positions, at multiples of the alignment, of the mailbox signature
    uint64_t unreadableBytes = 0; // parts whose reads failed on every try, skipped
    bool spillFailed = false;
    bool stopped = false;
};

// Reads an image front to back in large reads and hands every chunk candidate to the
// sorter. A position p is tested when its header's 28 bytes lie in the image, as the
// mailbox scan does. Progress is told in bytes.
class ImageScanner {
public:
    static constexpr uint32_t kReadSize = 4u << 20;
    static constexpr int kReadTries = 4;
    using Progress = std::function<void(uint64_t done, uint64_t total)>;

    ImageScanner(FileApi& files, FileHandle image, uint64_t size, uint32_t alignment);

    ImageScan Scan(CandidateSorter& sorter, const Progress& progress, const std::stop_token& stop);

private:
    bool ReadBlock(uint64_t start, uint32_t* got);
    bool ScanBlock(uint64_t start, uint32_t positions, CandidateSorter& sorter);
    void FindSignatures(uint64_t start, uint32_t got, ImageScan& scan) const;

    FileApi& files_;
    FileHandle image_;
    uint64_t size_;
    uint32_t alignment_;
    IoBytes buffer_;
};

} // namespace vantrel
