#pragma once

#include "mkdbx/output_buffer.h"
#include "mkdbx/random.h"

#include <cstdint>
#include <vector>

namespace vantrel::mkdbx {

// Fills the space between chains with what a mailbox keeps there: index-like tables of
// offsets and counters, zeros, stray bytes, and headers that miss by one field. None of
// it passes the scan: a word that would equal its own position is altered, and every
// near-miss header fails one of the scan's tests. No chain leads into noise.
class NoiseWriter {
public:
    explicit NoiseWriter(Random& random)
        : random_(random)
    {
    }

    // Fills [position, position + count); both are multiples of 4, the bytes zero.
    void Fill(OutputBuffer& out, uint64_t position, uint64_t count);

    // Offsets of chain heads that index tables point at.
    void Remember(uint32_t head);

private:
    void IndexTable(OutputBuffer& out, uint64_t position, uint64_t count);
    void StrayBytes(OutputBuffer& out, uint64_t position, uint64_t count);
    void NearMissHeader(OutputBuffer& out, uint64_t position);
    void PutWord(OutputBuffer& out, uint64_t position, uint32_t value);

    Random& random_;
    std::vector<uint32_t> heads_ = std::vector<uint32_t>(64, 0);
    size_t nextHead_ = 0;
};

} // namespace vantrel::mkdbx
