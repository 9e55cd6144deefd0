#pragma once

#include "engine/file_api.h"
#include "engine/run_observer.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace vantrel {

// Reads whole chunks for the extraction, from a read-ahead buffer that is filled at the
// chunk asked for whenever that chunk does not lie in it whole. Chains and the heads that
// follow each other mostly run forward, so most chunks cost no system call.
class ChunkReader {
public:
    static constexpr uint32_t kReadAhead = 64 * 1024;

    ChunkReader(FileApi& files, FileHandle file, int tries);

    // The chunk's 528 bytes, or null when the offset lies at or past 2 GiB or the file
    // ends inside the chunk (PastEnd), or the read fails on every try (ReadFailed).
    const unsigned char* Chunk(uint32_t offset, ChainBreak* why);

private:
    FileApi& files_;
    FileHandle file_;
    int tries_;
    std::vector<unsigned char> buffer_;
    uint64_t start_ = 0;
    uint32_t bytes_ = 0;
};

// The offsets that one message has read, to notice a chain that comes back on itself.
// Most chains only go forward: those never touch the hash set.
class VisitedChunks {
public:
    void Clear();
    // False when the offset has been read before for this message.
    bool Insert(uint32_t offset);

private:
    std::vector<uint32_t> ascending_;
    std::unordered_set<uint32_t> any_;
    bool hashed_ = false;
};

// What the extraction keeps from one message to the next while the mailbox is open.
struct ChainTools {
    ChainTools(FileApi& files, FileHandle mailbox, int tries)
        : reader(files, mailbox, tries)
    {
    }

    ChunkReader reader;
    VisitedChunks visited;
};

} // namespace vantrel
