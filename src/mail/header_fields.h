#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vantrel {

// The header fields an output writer names, dates and indexes a message by; text is UTF-8.
struct HeaderFields {
    std::optional<int64_t> date;
    std::string from;
    std::string subject;
    std::string messageId;
};

// How far into a message the header is looked for.
inline constexpr size_t kMaxHeaderBytes = 64 * 1024;

// The length of the header block including the empty line that ends it, or nothing when no
// empty line lies within the first kMaxHeaderBytes of `message`.
std::optional<size_t> HeaderBlockLength(std::span<const unsigned char> message);

// Reads the first Date, From, Subject and Message-ID of the header. The header ends at the
// first empty line, or at a line that is neither a field nor a continuation; a missing or
// damaged header yields empty fields.
HeaderFields ReadHeaderFields(std::span<const unsigned char> message);

} // namespace vantrel
