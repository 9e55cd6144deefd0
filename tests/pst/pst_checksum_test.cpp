#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "pst/pst_checksum.h"

namespace vantrel::pst {
namespace {

    // The CRC one bit at a time, straight from its polynomial: the reference the tables must meet.
    uint32_t BitwiseCrc(std::span<const uint8_t> bytes, uint32_t crc)
    {
        for (uint8_t byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        return crc;
    }

    std::span<const uint8_t> AsBytes(std::string_view text)
    {
        return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
    }

    TEST(PstCrc, KnownValues)
    {
        EXPECT_EQ(PstCrc({}), 0u);
        EXPECT_EQ(PstCrc(AsBytes("123456789")), 0x2DFD2D88u);
    }

    // Every length around the eight-byte steps, from every alignment, and carried on from a CRC.
    class PstCrcLengths : public ::testing::TestWithParam<size_t> { };

    TEST_P(PstCrcLengths, MatchTheBitwiseCrc)
    {
        std::vector<uint8_t> bytes(GetParam() + 8);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 131 + 7);
        for (size_t start = 0; start < 8; ++start) {
            const std::span<const uint8_t> piece(bytes.data() + start, GetParam());
            EXPECT_EQ(PstCrc(piece), BitwiseCrc(piece, 0)) << "from " << start;
            EXPECT_EQ(PstCrc(piece, 0x12345678u), BitwiseCrc(piece, 0x12345678u)) << "from " << start;
        }
    }

    INSTANTIATE_TEST_SUITE_P(Lengths, PstCrcLengths, ::testing::Values(1, 7, 8, 9, 15, 16, 17, 496, 8175, 8176));

} // namespace
} // namespace vantrel::pst
