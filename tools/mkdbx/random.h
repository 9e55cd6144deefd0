#pragma once

#include <cstdint>

namespace vantrel::mkdbx {

// SplitMix64: the same numbers from the same seed on every machine and library, which
// the standard distributions do not promise.
class Random {
public:
    explicit Random(uint64_t seed)
        : state_(seed)
    {
    }

    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, bound); bound must not be 0.
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(((Next() >> 32) * bound) >> 32); }

    // Uniform in [low, high].
    uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }

    // True `perMille` times in a thousand.
    bool Chance(uint32_t perMille) { return Below(1000) < perMille; }

private:
    uint64_t state_;
};

} // namespace vantrel::mkdbx
