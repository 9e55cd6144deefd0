#include "engine/cdbx.h"
#include "engine/dbx_format.h"
#include "engine/io_buffer.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace vantrel {
namespace {

    constexpr uint32_t kWindowStep = 32'768;
    constexpr uint32_t kWindowSize = kWindowStep + 24; // the overlap holds a header that starts at 32,764
    constexpr uint32_t kFullWindowPositions = kWindowStep / 4;
    constexpr uint32_t kProgressShift = 13; // progress counts 8 KiB units
    constexpr uint32_t kWindowsPerRead = 8; // 256 KiB a read: the scan finds it still in cache
    constexpr uint32_t kBlock = 16; // positions tested at once for a matching selfOffset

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
        IoBytes buffer_;
        uint64_t bufferStart_ = 0;
        uint32_t bufferBytes_ = 0;
        bool loaded_ = false;
    };

    // floor(bytes / 4) - 6: every header admitted ends at least 12 bytes before the data does.
    uint32_t PositionCount(uint32_t bytes)
    {
        return bytes < 28 ? 0 : bytes / 4 - 6;
    }

    constexpr uint32_t kBits[kBlock] = { 1u << 0, 1u << 1, 1u << 2, 1u << 3, 1u << 4, 1u << 5, 1u << 6, 1u << 7,
        1u << 8, 1u << 9, 1u << 10, 1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15 };

    // Bit j is set when the word at `at + 4j` equals its own position `position + 4j`. A
    // fixed count of plain comparisons, so that the compiler makes them side by side.
    uint32_t SelfOffsetMask(const unsigned char* at, uint32_t position)
    {
        uint32_t mask = 0;
        for (uint32_t j = 0; j < kBlock; ++j) {
            mask |= LoadLe32(at + 4 * j) == position + 4 * j ? kBits[j] : 0;
        }
        return mask;
    }

} // namespace

bool CDbx::ScanFile(const std::string& path)
{
    if (inputFile_ == kInvalidHandle && !OpenInput(path)) {
        ClearTables();
        return false;
    }
    ScanChunks();
    return true;
}

void CDbx::ScanChunks()
{
    ClearTables();
    uint32_t windowStart = 0;
    uint32_t bytes = 0;
    const unsigned char* window = nullptr;
    WindowReader reader(files_, inputFile_);
    if (inputFile_ == kInvalidHandle || !reader.Read(windowStart, &window, &bytes) || bytes < 4
        || (requireSignature_ && LoadLe32(window) != kMailboxSignature)) {
        return;
    }
    // A file shorter than one window is scanned as a last window is.
    uint32_t positions = PositionCount(bytes);
    bool lastWindow = positions != kFullWindowPositions;
    // The size's low 32 bits alone, as the progress unit has always been counted.
    owner_->SetProgressRange(0, static_cast<int>(static_cast<uint32_t>(fileSize_) >> kProgressShift));
    for (;;) {
        owner_->SetProgressPos(static_cast<int>(windowStart >> kProgressShift));
        ScanWindow(window, windowStart, positions);
        if (lastWindow || StopRequested()) {
            break;
        }
        windowStart += kWindowStep;
        if (windowStart >= kSeekLimit || !reader.Read(windowStart, &window, &bytes)) {
            break;
        }
        positions = PositionCount(bytes);
        lastWindow = positions != kFullWindowPositions;
        if (positions == 0) {
            break;
        }
    }
}

// Every position below `positions` has its whole header inside the window's bytes. Most
// positions fail the first test, so blocks of them are ruled out at once; the positions
// whose word matches are tested in full, in ascending order.
void CDbx::ScanWindow(const unsigned char* window, uint32_t windowStart, uint32_t positions)
{
    uint32_t i = 0;
    for (; i + kBlock <= positions; i += kBlock) {
        for (uint32_t mask = SelfOffsetMask(window + 4 * i, windowStart + 4 * i); mask != 0; mask &= mask - 1) {
            ScanPosition(window, windowStart, i + static_cast<uint32_t>(std::countr_zero(mask)));
        }
    }
    for (; i < positions; ++i) {
        ScanPosition(window, windowStart, i);
    }
}

void CDbx::ScanPosition(const unsigned char* window, uint32_t windowStart, uint32_t index)
{
    uint32_t position = windowStart + 4 * index;
    ChunkHeader header = LoadChunkHeader(window + 4 * index);
    if (IsScanCandidate(header, position)) {
        RecordChunk(position, header.nextOffset);
    }
}

} // namespace vantrel
