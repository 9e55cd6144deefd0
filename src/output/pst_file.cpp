/*
 * Writes one output file under a temporary name and moves it to its final path when the caller
 * places it. Open comes first, then any number of WriteAt calls, then Place or Discard; the
 * destructor discards whatever is still open. A valid file_ means there is a temporary file to
 * finish or remove. The first failed write stays in failure_ and makes later writes fail at once.
 */
#include "output/pst_file.h"

#include "engine/replacements.h"
#include "engine/unfinished_output.h"

#include <algorithm>

namespace vantrel {
namespace {

    constexpr int kNameTries = 8;
    constexpr size_t kLargestWrite = 1u << 30;

} // namespace

PstFile::PstFile(FileApi& files, std::string path)
    : files_(files)
    , path_(std::move(path))
{
}

PstFile::~PstFile()
{
    Discard();
}

bool PstFile::Open(FileError* error)
{
    // Only a name that already exists is worth another try, each time with a new name. Any other
    // error ends the loop at once.
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        temporary_ = Replacements::NameBeside(path_);
        FileError failed = FileError::None;
        file_ = files_.OpenOutput(temporary_, OutputMode::CreateNew, &failed);
        if (file_ != kInvalidHandle) {
            if (FileIdentity made; files_.Identify(file_, &made)) {
                identity_ = made;
            }
            // A program that must end at once takes the whole file back: it is never whole before Place.
            UnfinishedOutput::Begin(files_, file_, temporary_, 0);
            return true;
        }
        if (failed != FileError::Exists) {
            return Fail(failed, error);
        }
    }
    return Fail(FileError::Exists, error);
}

bool PstFile::WriteAt(uint64_t offset, const void* data, size_t size)
{
    if (file_ == kInvalidHandle || failure_ != FileError::None) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t done = 0; done < size;) {
        // The cap keeps each count within 32 bits: 2.5 GiB goes out as 1 GiB, 1 GiB and 0.5 GiB.
        auto count = static_cast<uint32_t>(std::min(size - done, kLargestWrite));
        uint32_t written = 0;
        FileError error = FileError::None;
        UnfinishedOutput::WriteGuard guard;
        bool ok = files_.WriteAt(file_, offset + done, bytes + done, count, &written, &error);
        if (!ok || written != count) {
            // A short count without an error: the device is full.
            failure_ = ok || error == FileError::None ? FileError::NoSpace : error;
            return false;
        }
        done += count;
    }
    return true;
}

bool PstFile::Place(const std::optional<FileIdentity>& replacing, FileError* error)
{
    if (file_ == kInvalidHandle) {
        return Fail(failure_ != FileError::None ? failure_ : FileError::Other, error);
    }
    UnfinishedOutput::End(file_);
    FileError failed = FileError::None;
    bool closed = files_.Finish(file_, &failed);
    // The handle is given up even when Finish fails, so a later Discard does not touch it again.
    file_ = kInvalidHandle;
    if (!closed) {
        files_.Remove(temporary_);
        return Fail(failed, error);
    }
    // Only a failed removal stops here; every other result goes on to the move.
    if (replacing && files_.RemoveIfSame(path_, *replacing) == Removal::Failed) {
        files_.Remove(temporary_);
        return Fail(FileError::NoPermission, error);
    }
    if (!files_.MoveNew(temporary_, path_, &failed)) {
        files_.Remove(temporary_);
        return Fail(failed, error);
    }
    return true;
}

void PstFile::Discard()
{
    // After Place the handle is invalid, so the destructor leaves a placed file alone.
    if (file_ == kInvalidHandle) {
        return;
    }
    UnfinishedOutput::End(file_);
    files_.Discard(file_, temporary_);
    file_ = kInvalidHandle;
}

bool PstFile::Identity(FileIdentity* identity) const
{
    if (identity_) {
        *identity = *identity_;
    }
    return identity_.has_value();
}

bool PstFile::Fail(FileError error, FileError* out)
{
    if (out != nullptr) {
        *out = error;
    }
    return false;
}

} // namespace vantrel
