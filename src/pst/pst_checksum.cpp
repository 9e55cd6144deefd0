#include "pst/pst_checksum.h"

#include <array>

namespace vantrel::pst {

namespace {

    constexpr std::array<uint32_t, 256> MakeCrcTable()
    {
        std::array<uint32_t, 256> table {};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            table[i] = value;
        }
        return table;
    }

    constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

} // namespace

uint32_t PstCrc(std::span<const uint8_t> bytes, uint32_t crc)
{
    for (uint8_t byte : bytes)
        crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint16_t BlockSignature(uint64_t offset, uint64_t bid)
{
    const uint32_t folded = static_cast<uint32_t>(offset ^ bid);
    return static_cast<uint16_t>((folded >> 16) ^ (folded & 0xFFFF));
}

} // namespace vantrel::pst
