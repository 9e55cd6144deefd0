#pragma once

#include "output/message_record.h"
#include "output/pst_file.h"
#include "pst/pst_writer.h"

#include <string>

namespace vantrel {

// Puts each message into one folder of a .pst: its bytes are gathered, read by the MIME reader
// and added whole at its end. A message cut by a broken chain goes in marked as the writer marks
// it; one cut by a stop does not go in. After a failed write the file is lost, so no later
// message is begun in it.
class PstSink final : public RecordingSink {
public:
    // `fileName` names the .pst to a person, inside its folder.
    PstSink(pst::PstWriter& writer, PstFile& file, std::string fileName);

    // The folder (of PstWriter::AddFolder) and its name that the next messages go into.
    void SetFolder(size_t folder, std::string name);

    bool Begin(uint32_t index, uint32_t head, FileError* error) override;
    bool Append(const unsigned char* data, uint32_t count, FileError* error) override;
    bool End(MessageOutcome outcome, uint64_t* bytes, FileError* error) override;
    bool MadeFile(FileIdentity* identity) const override { return file_.Identity(identity); }
    const MessageRecord& Record() const override { return record_; }

    // Messages added to the file so far, in every folder.
    uint32_t Added() const { return added_; }

private:
    bool Failed(FileError* error) const;

    pst::PstWriter& writer_;
    PstFile& file_;
    std::string fileName_;
    size_t folder_ = 0;
    std::string folderName_;
    uint32_t position_ = 0; // messages begun in the current folder
    uint32_t added_ = 0;
    std::string bytes_;
    MessageRecord record_;
};

} // namespace vantrel
