#pragma once

#include "engine/dbx_format.h"

#include <cstdint>
#include <string>

namespace vantrel {

// One chunk candidate of an image: the shift of the mailbox it belongs to (its position in
// the image less its selfOffset), its selfOffset and the offset it names as its next.
struct CarveRecord {
    int64_t shift;
    uint32_t self;
    uint32_t next;
};

static_assert(sizeof(CarveRecord) == 16, "records are spilled to disk as they lie in memory");

// Groups ascend by shift, each group's chunks by selfOffset.
inline bool operator<(const CarveRecord& a, const CarveRecord& b)
{
    return a.shift != b.shift ? a.shift < b.shift : a.self < b.self;
}

// True, with the shift, when the header at `position` of an image passes the scan's checks
// for some mailbox that begins at a multiple of `alignment`.
inline bool IsCarveCandidate(const ChunkHeader& header, uint64_t position, uint32_t alignment, int64_t* shift)
{
    if (!HasCandidateFields(header)) {
        return false;
    }
    int64_t implied = static_cast<int64_t>(position) - static_cast<int64_t>(header.selfOffset);
    if (implied % static_cast<int64_t>(alignment) != 0) {
        return false;
    }
    *shift = implied;
    return true;
}

// A shift as signed hexadecimal: "+0x10000e00", "-0x8000", "+0x0".
std::string ShiftName(int64_t shift);

} // namespace vantrel
