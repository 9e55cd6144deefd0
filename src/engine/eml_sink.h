#pragma once

#include "engine/io_buffer.h"
#include "engine/message_sink.h"

#include <string>
#include <vector>

namespace vantrel {

// The name of the message file for head `index`: mail_0.eml, mail_1.eml, ...
std::string MessageFileName(uint32_t index);

// The file of one message at a time. Its bytes are gathered in memory and written with one
// write (or one every kFlushSize bytes), so a message costs few system calls; a short count
// without an error is a full device, and after a failed write nothing more is written, but
// what was written stays under the message's name. The file counts as unfinished until it is
// closed, and a file that a stop cut off before any byte was stored is taken away again (a
// file it was to replace stays as it was).
class MessageFile {
public:
    static constexpr uint32_t kFlushSize = 1024 * 1024;

    explicit MessageFile(FileApi& files);
    ~MessageFile();

    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;

    // Closes the last message's file and forgets its bytes and failure.
    void Clear();
    // Makes the file, and notes its identity; the bytes gathered so far go into it with the
    // next write.
    bool Create(const std::string& path, OutputMode mode, FileError* error);
    // Gathers bytes; once the file is made, writes them out every kFlushSize bytes.
    bool Add(const unsigned char* data, uint32_t count, FileError* error);
    // Writes out what is gathered.
    bool Flush(FileError* error);
    // Closes the file after the message ended so; a stop that left it empty takes it away.
    // False, with the reason, when the file could not take its name.
    bool Close(MessageOutcome outcome, FileError* error = nullptr);
    // Closes the file and takes it away.
    void Discard();
    // The identity of the file made last; false when it is not known.
    bool Identity(FileIdentity* identity) const;

    bool IsOpen() const { return file_ != kInvalidHandle; }
    FileHandle Handle() const { return file_; }
    const IoBytes& Gathered() const { return pending_; }
    uint64_t Stored() const { return stored_; }

private:
    FileApi& files_;
    std::string path_; // the file made for the current message; empty before
    FileHandle file_ = kInvalidHandle;
    IoBytes pending_;
    uint64_t stored_ = 0;
    bool failed_ = false;
    FileError failure_ = FileError::None;
    FileIdentity identity_;
    bool identified_ = false;
};

// Writes each message as mail_N.eml in one folder.
class EmlFileSink final : public MessageSink {
public:
    // An empty folder is the current directory. `mode` says whether a file already under a
    // message's name may be replaced.
    EmlFileSink(FileApi& files, std::string folder, OutputMode mode = OutputMode::Replace);

    // Where the next messages go; between messages only.
    void SetFolder(std::string folder) { folder_ = std::move(folder); }

    bool Begin(uint32_t index, uint32_t head, FileError* error) override;
    bool Append(const unsigned char* data, uint32_t count, FileError* error) override;
    bool End(MessageOutcome outcome, uint64_t* bytes, FileError* error) override;
    bool MadeFile(FileIdentity* identity) const override { return file_.Identity(identity); }

private:
    std::string folder_;
    OutputMode mode_;
    MessageFile file_;
};

} // namespace vantrel
