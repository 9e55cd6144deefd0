#pragma once

#include "engine/message_sink.h"
#include "engine/run_observer.h"

#include <atomic>
#include <cstdint>
#include <stop_token>

namespace vantrel {

// The sink's side of the extraction: begins the messages one at a time in the order of the
// heads, hands each its bytes, ends it and tells the owner how it ended. After a stop no
// message is begun, and after one ran out of space no later one is: a full disk would only
// take empty files.
class MessageWriter {
public:
    enum class Start : uint8_t {
        Write, // begun: its bytes are wanted, then End
        Skipped, // told to the owner already (not created, or the output is full)
        Stopped, // a stop came: neither this message nor any later one is begun
    };

    MessageWriter(MessageSink& sink, RunObserver& owner, std::stop_token stop);

    Start Begin(uint32_t index, uint32_t head);
    // False once the sink has failed the message: the rest of its bytes are not wanted.
    bool Piece(const unsigned char* data, uint32_t count);
    // Ends the begun message as its chain ended, unless the sink failed it before.
    MessageOutcome End(MessageOutcome walked, ChainBreak why);

    uint32_t Recovered() const { return recovered_; }
    // Readable from any thread, as a hint that the messages still to come need not be read.
    bool OutputFull() const { return outputFull_.load(std::memory_order_relaxed); }

private:
    void Ended();

    MessageSink& sink_;
    RunObserver& owner_;
    std::stop_token stop_;
    MessageReport report_;
    bool failed_ = false;
    std::atomic<bool> outputFull_ { false };
    uint32_t recovered_ = 0;
};

} // namespace vantrel
