#include "pst/pst_checksum.h"

#include <array>

namespace vantrel::pst {

namespace {

    using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

    // Table k gives the CRC of a byte followed by k zero bytes, so that eight bytes are folded in
    // with eight look-ups instead of eight rounds of one.
    constexpr CrcTables MakeCrcTables()
    {
        CrcTables tables {};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            tables[0][i] = value;
        }
        for (size_t k = 1; k < tables.size(); ++k)
            for (uint32_t i = 0; i < 256; ++i)
                tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
        return tables;
    }

    constexpr CrcTables kCrcTables = MakeCrcTables();

    uint32_t Load32(const uint8_t* at)
    {
        return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
    }

} // namespace

uint32_t PstCrc(std::span<const uint8_t> bytes, uint32_t crc)
{
    const uint8_t* at = bytes.data();
    size_t left = bytes.size();
    const auto& t = kCrcTables;
    for (; left >= 8; left -= 8, at += 8) {
        const uint32_t low = crc ^ Load32(at), high = Load32(at + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24]
            ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; left > 0; --left, ++at)
        crc = t[0][(crc ^ *at) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint16_t BlockSignature(uint64_t offset, uint64_t bid)
{
    const uint32_t folded = static_cast<uint32_t>(offset ^ bid);
    return static_cast<uint16_t>((folded >> 16) ^ (folded & 0xFFFF));
}

} // namespace vantrel::pst
