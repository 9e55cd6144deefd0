#pragma once

#include "engine/message_sink.h"
#include "mail/header_fields.h"

#include <string>

namespace vantrel {

// What a writer knows of the message it has just ended: where it went and its header fields.
struct MessageRecord {
    std::string file; // the file that holds it, inside the writer's folder
    std::string label; // how to name the message to a person: the file, or the mbox and position
    HeaderFields fields;
};

// A sink that tells, after each End, where the message went.
class RecordingSink : public MessageSink {
public:
    // The message last begun; valid from its End to the next Begin.
    virtual const MessageRecord& Record() const = 0;
};

} // namespace vantrel
