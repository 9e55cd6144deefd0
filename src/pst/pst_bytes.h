/*
 * Stores and loads integers byte by byte with shifts, so the layout is little-endian whatever the
 * host's own order. The wider forms are built from the 16-bit ones. Put and Get work at a pointer
 * and leave the bounds to the caller, while the Append forms grow a vector.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::pst {

using Bytes = std::vector<uint8_t>;

// Little-endian stores into a buffer that is already large enough.
inline void Put16(uint8_t* at, uint16_t value)
{
    // The cast keeps the low byte: 0x1234 is stored as 0x34, 0x12.
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(uint8_t* at, uint32_t value)
{
    Put16(at, static_cast<uint16_t>(value));
    Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

inline void Put64(uint8_t* at, uint64_t value)
{
    Put32(at, static_cast<uint32_t>(value));
    Put32(at + 4, static_cast<uint32_t>(value >> 32));
}

inline uint16_t Get16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

inline uint32_t Get32(const uint8_t* at)
{
    // The upper half is widened before the shift, because a uint16_t would be promoted to int and
    // could be shifted into its sign bit.
    return Get16(at) | (static_cast<uint32_t>(Get16(at + 2)) << 16);
}

inline uint64_t Get64(const uint8_t* at)
{
    return Get32(at) | (static_cast<uint64_t>(Get32(at + 4)) << 32);
}

inline void Append16(Bytes& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void Append32(Bytes& out, uint32_t value)
{
    Append16(out, static_cast<uint16_t>(value));
    Append16(out, static_cast<uint16_t>(value >> 16));
}

inline void Append64(Bytes& out, uint64_t value)
{
    Append32(out, static_cast<uint32_t>(value));
    Append32(out, static_cast<uint32_t>(value >> 32));
}

inline void AppendBytes(Bytes& out, std::span<const uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// UTF-8 as UTF-16LE without a terminator; invalid bytes become U+FFFD.
Bytes Utf16(std::string_view utf8);

// UTF-16LE back to UTF-8, for the tests' own reader.
std::string Utf8FromUtf16(std::span<const uint8_t> utf16);

} // namespace vantrel::pst
