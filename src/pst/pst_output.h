#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::pst {

// Where a PST file's bytes go: positioned writes, any order, each either whole or failed.
class IPstOutput {
public:
    virtual ~IPstOutput() = default;
    virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;
};

} // namespace vantrel::pst
