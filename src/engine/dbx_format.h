#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vantrel {

static_assert(std::endian::native == std::endian::little, "the mailbox format is little-endian");

// The first four bytes of every mailbox file, as one little-endian value.
inline constexpr uint32_t kMailboxSignature = 0xFE12ADCF;

inline constexpr uint32_t kChunkHeaderSize = 16;
inline constexpr uint32_t kChunkDataSize = 512;
inline constexpr uint32_t kChunkSize = kChunkHeaderSize + kChunkDataSize;

// Seeks take a signed 32-bit distance: nothing at 2 GiB or beyond can be reached.
inline constexpr uint64_t kSeekLimit = 0x80000000u;

// The header in front of every 512-byte data block.
struct ChunkHeader {
    uint32_t selfOffset;
    uint32_t blockSize;
    uint32_t dataLength;
    uint32_t nextOffset;
};

// Unchecked: the caller has proven that four bytes lie at `bytes`.
inline uint32_t LoadLe32(const unsigned char* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Unchecked: the caller has proven that sixteen bytes lie at `bytes`.
inline ChunkHeader LoadChunkHeader(const unsigned char* bytes)
{
    return ChunkHeader { LoadLe32(bytes), LoadLe32(bytes + 4), LoadLe32(bytes + 8), LoadLe32(bytes + 12) };
}

// What the scan demands of a header beside its selfOffset: the carve, which does not know
// where the header's mailbox begins, asks this alone.
inline bool HasCandidateFields(const ChunkHeader& header)
{
    return header.blockSize == kChunkDataSize && header.dataLength != 0 && header.dataLength <= kChunkDataSize
        && (header.nextOffset & 3u) == 0;
}

// What the scan demands of a header found at `position`, in the order it tests it.
inline bool IsScanCandidate(const ChunkHeader& header, uint32_t position)
{
    return header.selfOffset == position && HasCandidateFields(header);
}

// What the extraction demands of a header read at `position` before it writes its data.
inline bool IsChainChunk(const ChunkHeader& header, uint32_t position)
{
    return header.selfOffset == position && header.blockSize == kChunkDataSize && header.dataLength <= kChunkDataSize;
}

} // namespace vantrel
