/*
 * Hashes a message piece by piece into two 64-bit halves, holding back bytes that do not yet fill
 * a word, and also spells shifts for folder names.
 */
#include "carve/message_hash.h"

#include "carve/carve_record.h"

#include <cstring>

namespace vantrel {
namespace {

    // `bits` must lie between 1 and 63, as a shift by 64 is undefined.
    uint64_t Rotate(uint64_t value, int bits)
    {
        return (value << bits) | (value >> (64 - bits));
    }

    // A final mix in which every input bit reaches every output bit.
    uint64_t Avalanche(uint64_t value)
    {
        value ^= value >> 33;
        value *= 0xFF51AFD7ED558CCDull;
        value ^= value >> 33;
        value *= 0xC4CEB9FE1A85EC53ull;
        value ^= value >> 33;
        return value;
    }

} // namespace

std::string ShiftName(int64_t shift)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // Negated as unsigned, so that even the lowest int64_t has a magnitude; -32768 becomes
    // "-0x8000".
    uint64_t magnitude = shift < 0 ? 0 - static_cast<uint64_t>(shift) : static_cast<uint64_t>(shift);
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[magnitude & 15]);
        magnitude >>= 4;
    } while (magnitude != 0);
    return (shift < 0 ? "-0x" : "+0x") + digits;
}

void MessageHasher::Word(uint64_t word)
{
    a_ = Rotate(a_ ^ (word * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
    b_ = Rotate(b_ + word, 27) * 0x52DCE729ull + a_;
}

void MessageHasher::Add(const unsigned char* data, size_t count)
{
    length_ += count;
    size_t i = 0;
    // Completes the held word first, so word boundaries follow the message and not its pieces:
    // after 5 bytes, the next piece gives 3 here.
    while (tailBytes_ != 0 && i < count) {
        tail_ |= uint64_t { data[i++] } << (8 * tailBytes_);
        if (++tailBytes_ == 8) {
            Word(tail_);
            tail_ = 0;
            tailBytes_ = 0;
        }
    }
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        Word(word);
    }
    for (; i < count; ++i) {
        tail_ |= uint64_t { data[i] } << (8 * tailBytes_++);
    }
}

MessageDigest MessageHasher::Finish() const
{
    // The length is mixed in too, and the state stays unchanged.
    uint64_t a = a_ ^ Avalanche(tail_ + tailBytes_);
    uint64_t b = b_ ^ length_;
    a += b;
    b += a;
    return MessageDigest { Avalanche(a), Avalanche(b) };
}

} // namespace vantrel
