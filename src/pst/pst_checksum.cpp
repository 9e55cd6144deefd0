/*
 * Computes a table-driven CRC and a 16-bit folding of two 64-bit numbers. The tables are built at
 * compile time; PstCrc takes sixteen bytes a round with them and finishes the rest singly.
 */
#include "pst/pst_checksum.h"

#include <array>

namespace vantrel::pst {

namespace {

    using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

    // Table k gives the CRC of a byte followed by k zero bytes, so that sixteen bytes are folded
    // in with sixteen independent look-ups instead of sixteen rounds of one.
    constexpr CrcTables MakeCrcTables()
    {
        CrcTables tables {};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            tables[0][i] = value;
        }
        // Appending one more zero byte to the input of table k - 1 is one ordinary byte step, so
        // each table follows from the one before it and table 0.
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
    for (; left >= 16; left -= 16, at += 16) {
        // The running CRC covers four bytes, so it is mixed into the first word alone.
        const uint32_t a = crc ^ Load32(at), b = Load32(at + 4), c = Load32(at + 8), d = Load32(at + 12);
        // The first byte has fifteen more behind it in the round and uses table 15; the last has
        // none and uses table 0.
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF]
            ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF]
            ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF]
            ^ t[0][d >> 24];
    }
    // At most fifteen bytes are left here; empty input returns `crc` unchanged.
    for (; left > 0; --left, ++at)
        crc = t[0][(crc ^ *at) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint16_t BlockSignature(uint64_t offset, uint64_t bid)
{
    // Offset 0x4400 and BID 0x10004 give 0x14404, which folds to 0x0001 ^ 0x4404 = 0x4405.
    const uint32_t folded = static_cast<uint32_t>(offset ^ bid);
    return static_cast<uint16_t>((folded >> 16) ^ (folded & 0xFFFF));
}

} // namespace vantrel::pst
