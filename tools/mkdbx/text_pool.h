#pragma once

#include "mkdbx/random.h"

#include <cstdint>
#include <string>

namespace vantrel::mkdbx {

// Message texts made of header lines and slices of prepared pools (prose, base64 data, and
// accented prose in quoted-printable and in base64, as mail clients encoded their text), so
// that a body costs a few copies. Every byte is printable ASCII or CR LF, so no run of
// message bytes can ever look like a chunk header (a header holds the bytes 00 02 00 00).
class TextPool {
public:
    explicit TextPool(uint64_t seed);

    // Fills `body` with a message of exactly `size` bytes (at least 1). `number` makes its
    // header lines unique; bodies above 64 KiB carry a base64 attachment. One text in four is
    // accented prose in quoted-printable, one in four in base64, under an encoded subject.
    void MakeMessage(uint32_t number, uint32_t size, Random& random, std::string& body) const;

private:
    void AppendSlice(const std::string& pool, size_t count, Random& random, std::string& body) const;

    std::string prose_;
    std::string base64_;
    std::string accentedQp_;
    std::string accentedBase64_;
};

} // namespace vantrel::mkdbx
