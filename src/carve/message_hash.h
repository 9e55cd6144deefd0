#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// A 128-bit digest of a message's bytes, to notice copies of one message in several
// groups. Not cryptographic: it tells copies apart from different messages, not from
// messages crafted to collide.
struct MessageDigest {
    uint64_t low = 0;
    uint64_t high = 0;

    bool operator==(const MessageDigest&) const = default;
};

struct MessageDigestHash {
    size_t operator()(const MessageDigest& digest) const { return static_cast<size_t>(digest.low); }
};

// Digests bytes that arrive in pieces of any size; the same bytes give the same digest
// however they are cut.
class MessageHasher {
public:
    void Add(const unsigned char* data, size_t count);
    MessageDigest Finish() const;

private:
    void Word(uint64_t word);

    uint64_t a_ = 0x9E3779B97F4A7C15ull;
    uint64_t b_ = 0xC2B2AE3D27D4EB4Full;
    uint64_t length_ = 0;
    uint64_t tail_ = 0; // the bytes of an unfinished word, lowest first
    uint32_t tailBytes_ = 0;
};

} // namespace vantrel
