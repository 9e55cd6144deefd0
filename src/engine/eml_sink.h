#pragma once

#include "engine/message_sink.h"

#include <string>
#include <vector>

namespace vantrel {

// The name of the message file for head `index`: mail_0.eml, mail_1.eml, ...
std::string MessageFileName(uint32_t index);

// Writes all of `pending` to `file` and empties it. False, with the reason in `*error`, unless
// every byte was stored; `*stored` grows by what was. A short count without an error is a full
// device.
bool WritePending(
    FileApi& files, FileHandle file, std::vector<unsigned char>& pending, uint64_t* stored, FileError* error);

// Writes each message as mail_N.eml in one folder. A message's bytes are gathered in memory
// and written with one write (or one every kFlushSize bytes), so a message costs few system
// calls. A file that a stop cut off before any byte was stored is removed again.
class EmlFileSink final : public MessageSink {
public:
    static constexpr uint32_t kFlushSize = 1024 * 1024;

    // An empty folder is the current directory. `mode` says whether a file already under a
    // message's name may be replaced.
    EmlFileSink(FileApi& files, std::string folder, OutputMode mode = OutputMode::Replace);
    ~EmlFileSink() override;

    EmlFileSink(const EmlFileSink&) = delete;
    EmlFileSink& operator=(const EmlFileSink&) = delete;

    // Where the next messages go; between messages only.
    void SetFolder(std::string folder) { folder_ = std::move(folder); }

    bool Begin(uint32_t index, uint32_t head, FileError* error) override;
    bool Append(const unsigned char* data, uint32_t count, FileError* error) override;
    bool End(MessageOutcome outcome, uint64_t* bytes, FileError* error) override;

private:
    bool Flush(FileError* error);
    void Close();

    FileApi& files_;
    std::string folder_;
    OutputMode mode_;
    std::string path_;
    FileHandle file_ = kInvalidHandle;
    std::vector<unsigned char> pending_;
    uint64_t stored_ = 0;
    bool failed_ = false;
    FileError failure_ = FileError::None;
};

} // namespace vantrel
