#pragma once

#include "engine/message_sink.h"

#include <span>
#include <string>

namespace vantrel {

// Keeps of each message only its header block (at most kMaxHeaderBytes) and counts the rest:
// what the list needs, without holding a body.
class HeadingSink final : public MessageSink {
public:
    bool Begin(uint32_t index, uint32_t head, FileError* error) override;
    bool Append(const unsigned char* data, uint32_t count, FileError* error) override;
    bool End(MessageOutcome outcome, uint64_t* bytes, FileError* error) override;

    // The header of the message that has just ended, with the empty line that ends it when
    // it was found.
    std::span<const unsigned char> Header() const
    {
        return { reinterpret_cast<const unsigned char*>(header_.data()), header_.size() };
    }

private:
    std::string header_;
    uint64_t bytes_ = 0;
    bool headerEnded_ = false;
};

} // namespace vantrel
