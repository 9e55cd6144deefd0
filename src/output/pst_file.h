#pragma once

#include "engine/file_api.h"
#include "pst/pst_output.h"

#include <optional>
#include <string>

namespace vantrel {

// A .pst in the making: written under a name of its own beside its final name (positioned
// writes through FileApi), and given the final name only once it is whole; until then nothing
// stands under that name, and Discard leaves no trace of it.
class PstFile final : public pst::IPstOutput {
public:
    PstFile(FileApi& files, std::string path);
    ~PstFile() override;

    PstFile(const PstFile&) = delete;
    PstFile& operator=(const PstFile&) = delete;

    // Makes the file under its temporary name; false, with the reason, when it cannot.
    bool Open(FileError* error);
    bool WriteAt(uint64_t offset, const void* data, size_t size) override;
    // Closes the file and gives it its final name; with `replacing`, only the file of that
    // identity under the final name goes first. False, with the reason, and the file gone,
    // when it could not take the name.
    bool Place(const std::optional<FileIdentity>& replacing, FileError* error);
    // Closes and removes the file, if one was made.
    void Discard();

    // The first write failure; None while every write succeeded.
    FileError Failure() const { return failure_; }
    // The identity the file was made with; false when the system does not tell it.
    bool Identity(FileIdentity* identity) const;

private:
    bool Fail(FileError error, FileError* out);

    FileApi& files_;
    std::string path_;
    std::string temporary_;
    FileHandle file_ = kInvalidHandle;
    FileError failure_ = FileError::None;
    std::optional<FileIdentity> identity_;
};

} // namespace vantrel
