#pragma once

// A deliberately plain second implementation of a recovery, to check the engine against.
// It holds the whole mailbox in memory and follows the rules word for word: no windows
// served from larger reads, no read-ahead, no write buffer, no clever sort.

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace vantrel::model {

using Bytes = std::vector<unsigned char>;

struct Message {
    Bytes data;
    bool complete = false;
};

struct Recovery {
    std::vector<uint32_t> offsets; // recorded chunks, in file order
    std::vector<uint32_t> links;
    std::vector<uint32_t> heads;
    std::vector<Message> messages; // one per head
    uint32_t recovered = 0;
    bool tablesFull = false;
};

inline uint32_t Le32(const Bytes& file, uint64_t at)
{
    return uint32_t { file[at] } | uint32_t { file[at + 1] } << 8 | uint32_t { file[at + 2] } << 16
        | uint32_t { file[at + 3] } << 24;
}

// Positions 0, 4, 8, ... up to the file's size rounded down to 4 less 28, and never at
// or past 2 GiB; nothing at all unless the file begins with the signature.
inline void Scan(const Bytes& file, Recovery& result, uint64_t capacity = 8'388'608)
{
    if (file.size() < 28 || Le32(file, 0) != 0xFE12ADCFu) {
        return;
    }
    uint64_t last = std::min<uint64_t>((file.size() & ~uint64_t { 3 }) - 28, 0x80000000ull - 4);
    for (uint64_t p = 0; p <= last; p += 4) {
        uint32_t length = Le32(file, p + 8);
        uint32_t next = Le32(file, p + 12);
        if (Le32(file, p) == p && Le32(file, p + 4) == 512 && length != 0 && length <= 512 && next % 4 == 0) {
            if (result.offsets.size() == capacity) {
                result.tablesFull = true;
                continue;
            }
            result.offsets.push_back(static_cast<uint32_t>(p));
            result.links.push_back(next);
        }
    }
}

// A head is a recorded chunk whose offset no recorded chunk names as its next.
inline void FindHeads(Recovery& result)
{
    std::vector<uint32_t> sorted = result.links;
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t offset : result.offsets) {
        if (!std::binary_search(sorted.begin(), sorted.end(), offset)) {
            result.heads.push_back(offset);
        }
    }
}

// Follows one chain; the checks run in the order the extraction makes them.
inline Message Extract(const Bytes& file, uint32_t head)
{
    Message message;
    std::set<uint32_t> read;
    for (uint32_t at = head;;) {
        if (!read.insert(at).second) {
            return message; // back at a chunk of this message: a loop
        }
        if (at >= 0x80000000u || uint64_t { at } + 16 > file.size()) {
            return message;
        }
        uint32_t length = Le32(file, uint64_t { at } + 8);
        if (Le32(file, at) != at || Le32(file, uint64_t { at } + 4) != 512 || length > 512) {
            return message;
        }
        // Every data byte that lies in the file is kept; a chunk cut inside its data ends the message.
        uint64_t present = std::min<uint64_t>(length, file.size() - (uint64_t { at } + 16));
        auto data = file.begin() + static_cast<std::ptrdiff_t>(at) + 16;
        message.data.insert(message.data.end(), data, data + static_cast<std::ptrdiff_t>(present));
        if (present < length) {
            return message;
        }
        at = Le32(file, uint64_t { at } + 12);
        if (at == 0) {
            message.complete = true;
            return message;
        }
    }
}

inline Recovery Recover(const Bytes& file)
{
    Recovery result;
    Scan(file, result);
    FindHeads(result);
    for (uint32_t head : result.heads) {
        result.messages.push_back(Extract(file, head));
        result.recovered += result.messages.back().complete ? 1 : 0;
    }
    return result;
}

} // namespace vantrel::model
