/*
 * Computes an MD5 digest in memory. Md5Hex pads a copy of the whole input to a multiple of 64
 * bytes and passes it block by block to Block, which folds each one into a state of four words.
 * The blocks must go in order, since each starts from the state the last one left.
 */
#include "support/md5.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vantrel::testing {
namespace {

    constexpr std::array<uint32_t, 64> kShifts = { 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9, 14,
        20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10,
        15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21 };

    // Entry i is |sin(i + 1)| in radians, scaled by 2^32 and cut to an integer: sin(1) =
    // 0.84147... gives 0xD76AA478 for entry 0.
    std::array<uint32_t, 64> SineTable()
    {
        std::array<uint32_t, 64> table {};
        for (size_t i = 0; i < table.size(); ++i) {
            table[i]
                = static_cast<uint32_t>(std::floor(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
        }
        return table;
    }

    // `n` must lie in 1..31, as a shift by 32 is undefined; kShifts stays within 4..23.
    uint32_t Rotate(uint32_t x, uint32_t n)
    {
        return (x << n) | (x >> (32 - n));
    }

    void Block(std::array<uint32_t, 4>& state, const unsigned char* block, const std::array<uint32_t, 64>& sine)
    {
        uint32_t words[16];
        for (int i = 0; i < 16; ++i) {
            // Reads little-endian words whatever the host's byte order. The casts come before the
            // shifts, so a high byte never reaches the sign bit of an int.
            words[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8
                | static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (uint32_t i = 0; i < 64; ++i) {
            uint32_t f = 0, g = 0;
            if (i < 16) {
                f = (b & c) | (~b & d), g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d, g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d), g = (7 * i) % 16;
            }
            uint32_t rotated = Rotate(a + f + sine[i] + words[g], kShifts[i]);
            // The order matters: `b` must move to `c` before it takes its new value, and `rotated`
            // already holds what was needed of the old `a`.
            a = d, d = c, c = b, b = b + rotated;
        }
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    }

} // namespace

std::string Md5Hex(const std::string& data)
{
    static const std::array<uint32_t, 64> sine = SineTable();
    std::array<uint32_t, 4> state = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };
    std::string padded = data;
    padded += static_cast<char>(0x80);
    // Leaves exactly 8 bytes for the bit length. 55 bytes of input need no zeros and fill one
    // block; 56 bytes become 57 with the marker and run on to 120, which makes two blocks.
    while (padded.size() % 64 != 56) {
        padded += '\0';
    }
    uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    for (int i = 0; i < 8; ++i) {
        padded += static_cast<char>(bits >> (8 * i));
    }
    for (size_t at = 0; at < padded.size(); at += 64) {
        Block(state, reinterpret_cast<const unsigned char*>(padded.data()) + at, sine);
    }
    std::string hex;
    for (uint32_t word : state) {
        for (int i = 0; i < 4; ++i) {
            char digits[3];
            // The low byte of each word is printed first; the third char holds the terminator.
            std::snprintf(digits, sizeof digits, "%02X", (word >> (8 * i)) & 0xFF);
            hex += digits;
        }
    }
    return hex;
}

} // namespace vantrel::testing
