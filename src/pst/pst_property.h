#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pst/pst_bytes.h"

namespace vantrel::pst {

inline constexpr uint16_t kTypeInt16 = 0x0002;
inline constexpr uint16_t kTypeInt32 = 0x0003;
inline constexpr uint16_t kTypeBoolean = 0x000B;
inline constexpr uint16_t kTypeObject = 0x000D;
inline constexpr uint16_t kTypeInt64 = 0x0014;
inline constexpr uint16_t kTypeString = 0x001F;
inline constexpr uint16_t kTypeTime = 0x0040;
inline constexpr uint16_t kTypeBinary = 0x0102;
inline constexpr uint16_t kTypeMultipleString = 0x101F;

// One property: its tag (identifier << 16 | type) and its value as it is stored, little-endian.
struct PropertyValue {
    uint32_t tag = 0;
    Bytes bytes;

    uint16_t Type() const { return static_cast<uint16_t>(tag & 0xFFFF); }
};

using PropertyList = std::vector<PropertyValue>;

PropertyValue Int32Property(uint32_t tag, uint32_t value);
PropertyValue BoolProperty(uint32_t tag, bool value);
PropertyValue Int64Property(uint32_t tag, uint64_t value);
// Seconds since 1970 (UTC) as a FILETIME.
PropertyValue TimeProperty(uint32_t tag, int64_t unixSeconds);
// UTF-8 stored as UTF-16LE.
PropertyValue StringProperty(uint32_t tag, std::string_view utf8);
PropertyValue BinaryProperty(uint32_t tag, std::span<const uint8_t> bytes);
// Several UTF-8 strings: their count, the offset of each, then each as UTF-16LE.
PropertyValue MultiStringProperty(uint32_t tag, const std::vector<std::string_view>& values);

// The size a fixed-size value takes in a table row or a property's inline slot; 0 when variable.
size_t FixedSize(uint16_t type);

} // namespace vantrel::pst
