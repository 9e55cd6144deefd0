#include "engine/cdbx.h"
#include "engine/dbx_format.h"
#include "engine/io_buffer.h"

#include <algorithm>
#include <bit>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
    // The words of a block against their own positions, four at a time. `want` holds the
    // positions of the block's first four words and steps on by a block.
    class SelfOffsetBlocks {
    public:
        explicit SelfOffsetBlocks(uint32_t position)
            : want_(_mm_add_epi32(_mm_set1_epi32(static_cast<int>(position)), _mm_setr_epi32(0, 4, 8, 12)))
        {
        }

        // Bit j is set when the word at `at + 4j` equals its own position; the block's
        // position steps on by 64 bytes either way. A block where no word matches costs one
        // branch.
        uint32_t Next(const unsigned char* at)
        {
            const __m128i step = _mm_set1_epi32(16);
            __m128i want1 = _mm_add_epi32(want_, step);
            __m128i want2 = _mm_add_epi32(want1, step);
            __m128i want3 = _mm_add_epi32(want2, step);
            __m128i same0 = _mm_cmpeq_epi32(Load(at), want_);
            __m128i same1 = _mm_cmpeq_epi32(Load(at + 16), want1);
            __m128i same2 = _mm_cmpeq_epi32(Load(at + 32), want2);
            __m128i same3 = _mm_cmpeq_epi32(Load(at + 48), want3);
            want_ = _mm_add_epi32(want3, step);
            if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(same0, same1), _mm_or_si128(same2, same3))) == 0) {
                return 0;
            }
            return Bits(same0) | Bits(same1) << 4 | Bits(same2) << 8 | Bits(same3) << 12;
        }

    private:
        static __m128i Load(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
        static uint32_t Bits(__m128i same) { return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(same))); }

        __m128i want_;
    };
#else
    // The same test one word at a time, a fixed count of plain comparisons per block.
    class SelfOffsetBlocks {
    public:
        explicit SelfOffsetBlocks(uint32_t position)
            : position_(position)
        {
        }

        uint32_t Next(const unsigned char* at)
        {
            uint32_t mask = 0;
            for (uint32_t j = 0; j < kBlock; ++j) {
                mask |= static_cast<uint32_t>(LoadLe32(at + 4 * j) == position_ + 4 * j) << j;
            }
            position_ += 4 * kBlock;
            return mask;
        }

    private:
        uint32_t position_;
    };
#endif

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
    SelfOffsetBlocks blocks(windowStart);
    for (; i + kBlock <= positions; i += kBlock) {
        for (uint32_t mask = blocks.Next(window + 4 * i); mask != 0; mask &= mask - 1) {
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
