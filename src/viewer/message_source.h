#pragma once

#include "engine/chain_io.h"
#include "engine/file_api.h"

#include <memory>
#include <string>

namespace vantrel {

// Reads single messages from a mailbox that a run has read before: opened read only and
// shared, so that the mail client may keep using it, and watched for changes it makes.
class MessageSource {
public:
    explicit MessageSource(FileApi& files);
    ~MessageSource();

    MessageSource(const MessageSource&) = delete;
    MessageSource& operator=(const MessageSource&) = delete;

    // Opens `path` and notes its state, against which Changed tells.
    bool Open(const std::string& path, FileError* error);
    bool IsOpen() const { return file_ != kInvalidHandle; }

    // The bytes of the message whose chain begins at `head`, as far as the chain goes.
    // False when the chain breaks off; `*bytes` holds what came before.
    bool Read(uint32_t head, std::string* bytes);

    // True when the mailbox's size or time is no longer what it was when it was opened.
    bool Changed();

private:
    FileApi& files_;
    FileHandle file_ = kInvalidHandle;
    FileStamp stamp_;
    std::unique_ptr<ChainTools> chain_;
};

} // namespace vantrel
