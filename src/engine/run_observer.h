#pragma once

#include "engine/dbx_owner.h"
#include "engine/file_api.h"

#include <cstdint>

namespace vantrel {

// The phases of a run, in their order.
enum class Phase : uint8_t { Scanning, Sorting, Analizing, Recovering };

// How one message ended.
enum class MessageOutcome : uint8_t {
    Complete, // the chain ran to its end and every byte was stored
    ChainBroken, // the chain breaks off in the mailbox; what came before it was stored
    CannotCreate, // the message's file could not be made (the error says why)
    WriteFailed, // storing the data failed (the error says why); the file keeps what was stored
    OutputFull, // not begun: an earlier message ran out of space
    Stopped, // the run was stopped while this message was written
};

// Where a broken chain broke.
enum class ChainBreak : uint8_t {
    None,
    ReadFailed, // the mailbox could not be read there, also after retries
    PastEnd, // the link points past the end of the mailbox, or past 2 GiB
    BadChunk, // the chunk there fails the checks
    Loop, // the chain comes back to a chunk it has passed
};

struct MessageReport {
    uint32_t index = 0; // in the order of the chain heads
    uint32_t head = 0; // offset of the chain's first chunk
    MessageOutcome outcome = MessageOutcome::Complete;
    ChainBreak chainBreak = ChainBreak::None;
    FileError error = FileError::None;
    uint64_t bytes = 0; // bytes stored
};

// The counts known when a phase begins: chunks from the scan on, heads from the analysis on.
struct RunCounts {
    uint32_t chunkCount = 0;
    uint32_t headCount = 0;
};

// Whoever watches a run: phases as they begin, each message as it ends, and the progress
// of the current phase. Everything is called on the run's own thread.
class RunObserver : public IDbxOwner {
public:
    // False ends the run here, as a stop does: the phase and every later one are left out.
    virtual bool PhaseBegins(Phase /*phase*/, const RunCounts& /*counts*/) { return true; }
    virtual void MessageEnded(const MessageReport& /*report*/) { }
    void SetProgressRange(int /*min*/, int /*max*/) override { }
    void SetProgressPos(int /*pos*/) override { }

protected:
    ~RunObserver() = default;
};

} // namespace vantrel
