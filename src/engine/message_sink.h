#pragma once

#include "engine/file_api.h"
#include "engine/run_observer.h"

#include <cstdint>

namespace vantrel {

// Where the extraction puts the bytes of each message. One message at a time: Begin, any
// number of Appends, then End. Each returns false, with the reason, when it fails.
class MessageSink {
public:
    virtual ~MessageSink() = default;

    virtual bool Begin(uint32_t index, uint32_t head, FileError* error) = 0;
    virtual bool Append(const unsigned char* data, uint32_t count, FileError* error) = 0;
    // `outcome` is how the chain ended so far; false when what was appended could not all
    // be stored. `*bytes` tells how many were.
    virtual bool End(MessageOutcome outcome, uint64_t* bytes, FileError* error) = 0;
    // False when the current message's file could not be made: a sink that makes it only
    // once it has seen some bytes reports that failure through Append or End.
    virtual bool Created() const { return true; }
    // The identity of the file that the message last ended went into, as it was made; false
    // when none was made or the platform does not tell it.
    virtual bool MadeFile(FileIdentity* /*identity*/) const { return false; }
};

// Ends the message that `report` tells of in `sink`, and settles its outcome: a message whose
// bytes could not all be stored has failed however its chain ended, and one whose file was
// never made was not created.
void EndMessage(MessageSink& sink, MessageReport* report);

} // namespace vantrel
