#pragma once

#include "mail/mboxrd_writer.h"
#include "output/message_record.h"

namespace vantrel {

// Writes every message into one mboxrd file, in the order they come. The file is made with
// the first message. Each message goes out with one write at its end (more for one larger
// than kFlushSize), so that a failure belongs to the message that met it. After a failed
// write the file would hold a torn message, so no later message is begun in it.
class MboxSink final : public RecordingSink {
public:
    static constexpr size_t kFlushSize = 1024 * 1024;

    // `name` is the file's name inside `folder`; `mode` whether a file there may be replaced.
    MboxSink(FileApi& files, const std::string& folder, std::string name, OutputMode mode = OutputMode::Replace);
    ~MboxSink() override;

    MboxSink(const MboxSink&) = delete;
    MboxSink& operator=(const MboxSink&) = delete;

    bool Begin(uint32_t index, uint32_t head, FileError* error) override;
    bool Append(const unsigned char* data, uint32_t count, FileError* error) override;
    bool End(MessageOutcome outcome, uint64_t* bytes, FileError* error) override;

    const MessageRecord& Record() const override { return record_; }
    bool MadeFile(FileIdentity* identity) const override;

    // Closes the file once the last message has ended. False, with the reason, when it could
    // not take its name: then it is gone, and a file it was to replace stays as it was.
    bool Close(FileError* error);

private:
    bool Flush(FileError* error);

    FileApi& files_;
    std::string name_;
    std::string path_;
    OutputMode mode_;
    FileHandle file_ = kInvalidHandle;
    IoBytes out_;
    MboxrdWriter writer_;
    MessageRecord record_;
    uint32_t position_ = 0; // messages begun in the file
    uint64_t messageBytes_ = 0;
    uint64_t flushedInMessage_ = 0; // output bytes of the current message already written
    uint64_t wholeBytes_ = 0; // the file's bytes up to the end of its last whole message
    bool tried_ = false;
    FileError failure_ = FileError::None;
    FileIdentity identity_;
    bool identified_ = false;
};

} // namespace vantrel
