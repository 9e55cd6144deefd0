#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace vantrel::mkdbx {

// Receives the mailbox's bytes in file order.
using ByteSink = std::function<void(const unsigned char* bytes, size_t count)>;

// The tail of the mailbox that has not been handed to the sink yet, addressed by file
// position, so that a group of chunks can be laid out before its bytes are final.
class OutputBuffer {
public:
    static constexpr size_t kHandOver = 8u << 20;

    explicit OutputBuffer(ByteSink sink)
        : sink_(std::move(sink))
    {
        bytes_.reserve(2 * kHandOver);
    }

    uint64_t End() const { return base_ + bytes_.size(); }

    // Appends `count` zero bytes and returns the position of the first.
    uint64_t Grow(uint64_t count)
    {
        uint64_t at = End();
        bytes_.resize(bytes_.size() + count);
        return at;
    }

    // Unchecked: [position, position + 4) lies between the last hand-over and End().
    void Put32(uint64_t position, uint32_t value) { std::memcpy(At(position), &value, 4); }
    uint32_t Get32(uint64_t position) const
    {
        uint32_t value;
        std::memcpy(&value, bytes_.data() + (position - base_), 4);
        return value;
    }
    unsigned char* At(uint64_t position) { return bytes_.data() + (position - base_); }

    // Hands everything over once enough has gathered; `force` hands over the rest.
    void HandOver(bool force = false)
    {
        if (bytes_.empty() || (!force && bytes_.size() < kHandOver)) {
            return;
        }
        sink_(bytes_.data(), bytes_.size());
        base_ += bytes_.size();
        bytes_.clear();
    }

private:
    ByteSink sink_;
    std::vector<unsigned char> bytes_;
    uint64_t base_ = 0;
};

} // namespace vantrel::mkdbx
