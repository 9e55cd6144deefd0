#pragma once

#include "pst/pst_output.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vantrel::pst {

// A file written whole into memory, for the checker to read back.
class MemoryPstOutput : public IPstOutput {
public:
    bool WriteAt(uint64_t offset, const void* data, size_t size) override
    {
        if (bytes.size() < offset + size) {
            bytes.resize(offset + size);
        }
        std::memcpy(bytes.data() + offset, data, size);
        return true;
    }
    std::vector<uint8_t> bytes;
};

} // namespace vantrel::pst
