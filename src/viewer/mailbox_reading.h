#pragma once

#include "engine/recovery_run.h"
#include "viewer/message_row.h"

#include <span>
#include <stop_token>
#include <string>

namespace vantrel {

// Who hears what reading a mailbox finds; called on the reading's own thread.
class ReadingListener {
public:
    // The chains are known: one message each, in this order.
    virtual void HeadsFound(uint32_t mailbox, std::span<const uint32_t> heads) = 0;
    virtual void MessageRead(MessageRow row) = 0;
    // Per mille of the current phase's way; called only when it moves.
    virtual void Progress(uint32_t mailbox, Phase phase, int perMille) = 0;

protected:
    ~ReadingListener() = default;
};

// Finds the messages of one mailbox as a run finds them, holding the mailbox as a run does,
// and reads the heading of each; no body is kept and nothing is written.
RunResult ReadMailbox(
    FileApi& files, const std::string& path, uint32_t mailbox, ReadingListener& listener, std::stop_token stop);

} // namespace vantrel
