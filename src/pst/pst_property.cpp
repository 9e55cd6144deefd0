/*
 * Builds property values in their stored form by pairing a tag with little-endian bytes. The
 * caller must pick the builder that matches the type in the tag's low half, as nothing here
 * compares them.
 */
#include "pst/pst_property.h"

namespace vantrel::pst {

PropertyValue Int32Property(uint32_t tag, uint32_t value)
{
    PropertyValue property { tag, {} };
    Append32(property.bytes, value);
    return property;
}

PropertyValue BoolProperty(uint32_t tag, bool value)
{
    return { tag, Bytes { static_cast<uint8_t>(value ? 1 : 0) } };
}

PropertyValue Int64Property(uint32_t tag, uint64_t value)
{
    PropertyValue property { tag, {} };
    Append64(property.bytes, value);
    return property;
}

PropertyValue TimeProperty(uint32_t tag, int64_t unixSeconds)
{
    constexpr int64_t kEpochDifference = 11644473600;
    const int64_t seconds = unixSeconds + kEpochDifference;
    // A FILETIME counts 100-nanosecond ticks from 1601, so Unix time 0 becomes 116444736000000000.
    // Times at or before the start of 1601 are stored as 0.
    return Int64Property(tag, seconds > 0 ? static_cast<uint64_t>(seconds) * 10000000u : 0);
}

PropertyValue StringProperty(uint32_t tag, std::string_view utf8)
{
    return { tag, Utf16(utf8) };
}

PropertyValue BinaryProperty(uint32_t tag, std::span<const uint8_t> bytes)
{
    return { tag, Bytes(bytes.begin(), bytes.end()) };
}

PropertyValue MultiStringProperty(uint32_t tag, const std::vector<std::string_view>& values)
{
    PropertyValue property { tag, {} };
    Append32(property.bytes, static_cast<uint32_t>(values.size()));
    Bytes strings;
    // Offsets count from the start of the value, past the count and the offset list. For "a" and
    // "bc" the strings begin at 12 and 14, and the value is 18 bytes long.
    const size_t first = 4 + 4 * values.size();
    for (std::string_view value : values) {
        Append32(property.bytes, static_cast<uint32_t>(first + strings.size()));
        AppendBytes(strings, Utf16(value));
    }
    AppendBytes(property.bytes, strings);
    return property;
}

size_t FixedSize(uint16_t type)
{
    switch (type) {
    case kTypeInt16:
        return 2;
    case kTypeInt32:
        return 4;
    case kTypeBoolean:
        return 1;
    case kTypeInt64:
    case kTypeTime:
        return 8;
    // Strings, binaries, objects and multiple strings end up here.
    default:
        return 0;
    }
}

} // namespace vantrel::pst
