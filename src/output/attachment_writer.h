#pragma once

#include "engine/eml_sink.h"
#include "engine/message_sink.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// A folder of one message's attachments, by plain names: the folder's inside the output
// folder, the files' inside it.
struct SavedAttachments {
    std::string folder;
    std::vector<std::string> files;
    std::map<std::string, FileIdentity> identities {}; // of `files`, as each was made
};

// An attachment, or its folder, that could not be written; `file` is relative to the output folder.
struct AttachmentFailure {
    std::string file;
    FileError error = FileError::None;
};

// "mail_3.eml" -> "mail_3.attachments": where the attachments of a message file go.
std::string AttachmentFolderName(const std::string& messageFile);

// Passes every message on to another sink unchanged and keeps its bytes, so that once the
// message has ended its attachments can be saved beside its file. A folder is made only for
// a message that has attachments, and only under a name where nothing stands: a name that is
// taken moves on to "<name> (2)", so nothing of anyone else's is written into or through.
class AttachmentWriter final : public MessageSink {
public:
    AttachmentWriter(FileApi& files, std::string folder, MessageSink& inner);

    AttachmentWriter(const AttachmentWriter&) = delete;
    AttachmentWriter& operator=(const AttachmentWriter&) = delete;

    bool Begin(uint32_t index, uint32_t head, FileError* error) override;
    bool Append(const unsigned char* data, uint32_t count, FileError* error) override;
    bool End(MessageOutcome outcome, uint64_t* bytes, FileError* error) override;
    bool Created() const override { return inner_.Created(); }
    bool MadeFile(FileIdentity* identity) const override { return inner_.MadeFile(identity); }

    // Saves the attachments of the message last ended beside `messageFile`, as far as the
    // message's bytes go; a file that could not be written whole is taken away again.
    void SaveBeside(const std::string& messageFile);

    const std::vector<SavedAttachments>& Saved() const { return saved_; }
    const std::vector<AttachmentFailure>& Failures() const { return failures_; }
    // The message files whose attachments were not all read: the message has more parts, or
    // parts nested deeper, than the reader takes.
    const std::vector<std::string>& Limited() const { return limited_; }
    uint64_t FileCount() const { return fileCount_; }

private:
    std::string MakeFolder(const std::string& messageFile);
    bool WriteFile(
        const std::string& path, const std::string& bytes, std::optional<FileIdentity>* identity, FileError* error);

    FileApi& files_;
    std::string folder_;
    MessageSink& inner_;
    std::vector<unsigned char> message_;
    MessageFile file_;
    std::vector<SavedAttachments> saved_;
    std::vector<AttachmentFailure> failures_;
    std::vector<std::string> limited_;
    uint64_t fileCount_ = 0;
};

} // namespace vantrel
