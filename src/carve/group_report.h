#pragma once

#include "engine/file_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// A message that was not written because a message of the same bytes was, from another group.
struct DuplicateNote {
    uint32_t index = 0; // the message's number in its own group
    int64_t firstShift = 0; // the group it was written from
    uint32_t firstIndex = 0;
};

// What became of one group: its messages counted whether written or not.
struct GroupReport {
    int64_t shift = 0;
    uint32_t chunks = 0;
    uint32_t heads = 0;
    uint32_t complete = 0;
    uint32_t incomplete = 0; // the chain breaks off
    uint32_t duplicates = 0; // not written: the same bytes came from another group
    uint32_t failed = 0; // the file could not be made or written
    uint32_t written = 0; // message files written, whole or as far as the chain goes
    bool measured = true; // false in a dry run: chains not followed, so no outcome is known
    bool signature = false; // the mailbox signature lies at the group's shift
    bool truncated = false; // the group outgrew the memory budget; its last chunks were left out
    bool listedOnly = false; // no complete message: listed, not written
    bool stopped = false;
    FileError error = FileError::None; // the first reason a file could not be written
    std::string folder; // where its messages went; empty when none did
    std::vector<DuplicateNote> duplicateOf;
};

} // namespace vantrel
