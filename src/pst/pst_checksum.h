#pragma once

#include <cstdint>
#include <span>

namespace vantrel::pst {

// The CRC-32 of the PST format: the reflected 0xEDB88320 polynomial started at 0, not inverted.
uint32_t PstCrc(std::span<const uint8_t> bytes, uint32_t crc = 0);

// The 16-bit signature of a block or page: its offset and BID folded together.
uint16_t BlockSignature(uint64_t offset, uint64_t bid);

} // namespace vantrel::pst
