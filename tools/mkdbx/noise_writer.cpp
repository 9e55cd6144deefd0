/*
 * Fills free space with short runs of varied content, all drawn from the random sequence shared
 * with the generator. Of 100 runs about 45 are index tables, 15 stray bytes and 10 near-miss
 * headers; the others write nothing and rely on the buffer's bytes being zero already. Words go
 * through PutWord, which keeps them from naming their own position; the first word of a near-miss
 * header is the one exception.
 */
#include "mkdbx/noise_writer.h"

#include <algorithm>

namespace vantrel::mkdbx {

// A ring: the 65th head replaces the first. Slots not yet filled hold 0, and tables can pick those
// too.
void NoiseWriter::Remember(uint32_t head)
{
    heads_[nextHead_] = head;
    nextHead_ = (nextHead_ + 1) % heads_.size();
}

void NoiseWriter::Fill(OutputBuffer& out, uint64_t position, uint64_t count)
{
    uint64_t end = position + count;
    while (position < end) {
        // 16 to 256 bytes, cut at the end of the space, so the last run may be as short as 4.
        uint64_t run = std::min<uint64_t>(end - position, 4 * random_.Between(4, 64));
        uint32_t flavour = random_.Below(100);
        if (flavour < 45) {
            IndexTable(out, position, run);
        } else if (flavour < 60) {
            // A header needs 16 bytes; a shorter run that draws this flavour stays zero. In a
            // longer one, the bytes behind the header stay zero.
            StrayBytes(out, position, run);
        } else if (flavour < 70 && run >= 16) {
            NearMissHeader(out, position);
        } // else: zeros, as most free space is
        position += run;
    }
}

// Rows of (message offset, counter, flags) as an index page holds them.
void NoiseWriter::IndexTable(OutputBuffer& out, uint64_t position, uint64_t count)
{
    for (uint64_t at = 0; at < count; at += 4) {
        uint32_t value = 0;
        switch ((at / 4) % 3) {
        case 0:
            value = heads_[random_.Below(static_cast<uint32_t>(heads_.size()))];
            break;
        case 1:
            value = random_.Below(100'000);
            break;
        default:
            value = static_cast<uint32_t>(random_.Next());
            break;
        }
        PutWord(out, position + at, value);
    }
}

void NoiseWriter::StrayBytes(OutputBuffer& out, uint64_t position, uint64_t count)
{
    for (uint64_t at = 0; at < count; at += 4) {
        PutWord(out, position + at, static_cast<uint32_t>(random_.Next()));
    }
}

// Its own position first, then one field that the scan refuses.
void NoiseWriter::NearMissHeader(OutputBuffer& out, uint64_t position)
{
    uint32_t self = static_cast<uint32_t>(position);
    uint32_t blockSize = 512;
    uint32_t dataLength = random_.Between(1, 512);
    uint32_t next = heads_[random_.Below(static_cast<uint32_t>(heads_.size()))];
    switch (random_.Below(5)) {
    case 0:
        blockSize = random_.Chance(500) ? 511 : 4096;
        break;
    case 1:
        dataLength = random_.Between(513, 70'000);
        break;
    case 2:
        dataLength = 0;
        break;
    case 3:
        // Heads are multiples of 4, so this link never is.
        next += 2;
        break;
    default:
        blockSize = 0; // a header torn off after its first field
        break;
    }
    // Bypasses PutWord, which would alter exactly this value.
    out.Put32(position, self);
    PutWord(out, position + 4, blockSize);
    PutWord(out, position + 8, dataLength);
    PutWord(out, position + 12, next);
}

void NoiseWriter::PutWord(OutputBuffer& out, uint64_t position, uint32_t value)
{
    // Positions are multiples of 4, so the flip adds one: 9408 at position 9408 becomes 9409.
    out.Put32(position, value == position ? value ^ 1u : value);
}

} // namespace vantrel::mkdbx
