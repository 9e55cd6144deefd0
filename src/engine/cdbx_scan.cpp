#include "engine/cdbx.h"
#include "engine/dbx_format.h"

#include <vector>

namespace vantrel {
namespace {

    constexpr uint32_t kWindowStep = 32'768;
    constexpr uint32_t kWindowSize = kWindowStep + 24;  // the overlap holds a header that starts at 32,764
    constexpr uint32_t kFullWindowPositions = kWindowStep / 4;
    constexpr uint32_t kProgressShift = 13;             // progress counts 8 KiB units
    constexpr uint32_t kWindowsPerRead = 32;

    // Serves the scan's overlapping windows out of larger reads, so that a window costs
    // no system call of its own. A window holds what one read at its start would bring.
    class WindowReader {
    public:
        WindowReader(FileApi& files, FileHandle file)
            : files_(files)
            , file_(file)
            , buffer_(kWindowsPerRead * kWindowStep + (kWindowSize - kWindowStep))
        {
        }

        // False when the read fails; `*bytes` below kWindowSize at the end of the file.
        bool Read(uint32_t windowStart, const unsigned char** data, uint32_t* bytes)
        {
            uint64_t start = windowStart;
            if (start < bufferStart_ || start >= bufferStart_ + kWindowsPerRead * kWindowStep || !loaded_) {
                uint32_t got = 0;
                if (!files_.ReadAt(file_, start, buffer_.data(), static_cast<uint32_t>(buffer_.size()), &got)) {
                    return false;
                }
                bufferStart_ = start;
                bufferBytes_ = got;
                loaded_ = true;
            }
            auto skip = static_cast<uint32_t>(start - bufferStart_);
            *data = buffer_.data() + skip;
            *bytes = bufferBytes_ > skip ? std::min(kWindowSize, bufferBytes_ - skip) : 0;
            return true;
        }

    private:
        FileApi& files_;
        FileHandle file_;
        std::vector<unsigned char> buffer_;
        uint64_t bufferStart_ = 0;
        uint32_t bufferBytes_ = 0;
        bool loaded_ = false;
    };

    // floor(bytes / 4) - 6: every header admitted ends at least 12 bytes before the data does.
    uint32_t PositionCount(uint32_t bytes)
    {
        return bytes < 28 ? 0 : bytes / 4 - 6;
    }

} // namespace

int CDbx::ScanFile(const std::string& path)
{
    if (!OpenInput(path)) {
        return 0;
    }
    ScanChunks();
    CloseInput();
    return 0;
}

int CDbx::ScanChunks()
{
    lastWindow = 0;
    uint32_t windowStart = 0;
    uint32_t bytes = 0;
    const unsigned char* window = nullptr;
    WindowReader reader(files_, inputFile);
    if (!reader.Read(windowStart, &window, &bytes) || bytes < kWindowSize ||
        LoadLe32(window) != kMailboxSignature) {
        return 0;
    }
    uint32_t positions = kFullWindowPositions;
    headCount = 0;
    heads.clear();
    chunkCount = 0;
    owner->SetProgressRange(0, static_cast<int>(fileSizeLow >> kProgressShift));
    for (;;) {
        owner->SetProgressPos(static_cast<int>(windowStart >> kProgressShift));
        // Every position below `positions` has its whole header inside the bytes read.
        for (uint32_t i = 0; i < positions; ++i) {
            const unsigned char* at = window + 4 * i;
            uint32_t position = windowStart + 4 * i;
            if (LoadLe32(at) != position) {
                continue;
            }
            ChunkHeader header = LoadChunkHeader(at);
            if (IsScanCandidate(header, position)) {
                RecordChunk(position, header.nextOffset);
            }
        }
        if (lastWindow == 1 || StopRequested()) {
            break;
        }
        windowStart += kWindowStep;
        if (windowStart >= kSeekLimit || !reader.Read(windowStart, &window, &bytes)) {
            break;
        }
        positions = PositionCount(bytes);
        if (positions != kFullWindowPositions) {
            lastWindow = 1;
            if (positions == 0) {
                break;
            }
        }
    }
    return 0;
}

} // namespace vantrel
