#pragma once

// A deliberately plain second carve, to check the carve against: the whole image in memory,
// every position tested in full, groups in a map, chains followed byte by byte with the
// mailbox model's rules moved by the group's shift.

#include "reliability/recovery_model.h"

#include <map>

namespace vantrel::model {

struct CarveGroup {
    std::vector<uint32_t> offsets; // selfOffsets, ascending
    std::vector<uint32_t> links;
    std::vector<uint32_t> heads;
    std::vector<Message> messages; // one per head
    uint32_t complete = 0;
};

using CarveGroups = std::map<int64_t, CarveGroup>;

inline Message ExtractShifted(const Bytes& image, int64_t shift, uint32_t head)
{
    Message message;
    std::set<uint32_t> read;
    for (uint32_t at = head;;) {
        int64_t position = shift + int64_t { at };
        if (!read.insert(at).second || position < 0 || uint64_t(position) + 16 > image.size()) {
            return message;
        }
        auto p = static_cast<uint64_t>(position);
        uint32_t length = Le32(image, p + 8);
        if (Le32(image, p) != at || Le32(image, p + 4) != 512 || length > 512) {
            return message;
        }
        uint64_t present = std::min<uint64_t>(length, image.size() - (p + 16));
        auto data = image.begin() + static_cast<std::ptrdiff_t>(p) + 16;
        message.data.insert(message.data.end(), data, data + static_cast<std::ptrdiff_t>(present));
        if (present < length) {
            return message;
        }
        at = Le32(image, p + 12);
        if (at == 0) {
            message.complete = true;
            return message;
        }
    }
}

// Every position p with its 28 bytes in the image whose header passes the checks with a
// shift p - selfOffset that is a multiple of `alignment`.
inline CarveGroups Carve(const Bytes& image, uint32_t alignment = 512)
{
    CarveGroups groups;
    for (uint64_t p = 0; p + 28 <= image.size(); p += 4) {
        uint32_t self = Le32(image, p);
        uint32_t length = Le32(image, p + 8);
        uint32_t next = Le32(image, p + 12);
        int64_t shift = int64_t(p) - int64_t { self };
        if (Le32(image, p + 4) == 512 && length != 0 && length <= 512 && next % 4 == 0 && shift % alignment == 0) {
            groups[shift].offsets.push_back(self);
            groups[shift].links.push_back(next);
        }
    }
    for (auto& [shift, group] : groups) {
        std::sort(group.offsets.begin(), group.offsets.end());
        for (uint32_t offset : group.offsets) {
            if (std::find(group.links.begin(), group.links.end(), offset) == group.links.end()) {
                group.heads.push_back(offset);
                group.messages.push_back(ExtractShifted(image, shift, offset));
                group.complete += group.messages.back().complete ? 1 : 0;
            }
        }
    }
    return groups;
}

// True when the mailbox signature lies at the shift.
inline bool SignatureAt(const Bytes& image, int64_t shift)
{
    return shift >= 0 && uint64_t(shift) + 4 <= image.size() && Le32(image, uint64_t(shift)) == 0xFE12ADCFu;
}

// Which messages a carve without --all writes: groups with a signature at their shift
// first, then the rest, each ascending; a group without a complete message writes nothing;
// a message whose bytes another group has written is skipped. Keyed by (shift, index).
inline std::set<std::pair<int64_t, uint32_t>> WrittenWithoutAll(const Bytes& image, const CarveGroups& groups)
{
    std::set<std::pair<int64_t, uint32_t>> written;
    std::map<Bytes, int64_t> firstShift;
    for (bool signature : { true, false }) {
        for (const auto& [shift, group] : groups) {
            if (SignatureAt(image, shift) != signature || group.complete == 0) {
                continue;
            }
            for (uint32_t i = 0; i < group.messages.size(); ++i) {
                auto [first, added] = firstShift.emplace(group.messages[i].data, shift);
                if (added || first->second == shift) {
                    written.emplace(shift, i);
                }
            }
        }
    }
    return written;
}

} // namespace vantrel::model
