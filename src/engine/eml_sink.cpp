/*
 * Turns each message into one file, gathering its bytes in memory on the way. Begin resets the
 * state and makes the file, Append gathers and writes out at the flush size, and End writes the
 * rest, takes the count and closes. The first write failure is kept until the next Begin, so End
 * reports it even when Append already has.
 */
#include "engine/eml_sink.h"

#include "engine/dbx_format.h"
#include "engine/unfinished_output.h"

namespace vantrel {

std::string MessageFileName(uint32_t index)
{
    return "mail_" + std::to_string(index) + ".eml";
}

MessageFile::MessageFile(FileApi& files)
    : files_(files)
{
    // Room for one more chunk keeps the buffer from growing: with a file open, 1,048,575 gathered
    // bytes plus a 512-byte piece make 1,049,087, one below the reserve.
    pending_.reserve(kFlushSize + kChunkDataSize);
}

MessageFile::~MessageFile()
{
    Close(MessageOutcome::Complete);
}

void MessageFile::Clear()
{
    Close(MessageOutcome::Complete);
    path_.clear();
    pending_.clear();
    stored_ = 0;
    failed_ = false;
    failure_ = FileError::None;
    identified_ = false;
}

bool MessageFile::Create(const std::string& path, OutputMode mode, FileError* error)
{
    file_ = files_.OpenOutput(path, mode, error);
    if (file_ == kInvalidHandle) {
        return false;
    }
    path_ = path;
    identified_ = files_.Identify(file_, &identity_);
    UnfinishedOutput::Begin(files_, file_, path_, 0);
    return true;
}

// Closing keeps the noted identity, so it can still be asked for after End; Clear drops it.
bool MessageFile::Identity(FileIdentity* identity) const
{
    if (identified_) {
        *identity = identity_;
    }
    return identified_;
}

bool MessageFile::Add(const unsigned char* data, uint32_t count, FileError* error)
{
    Append(pending_, data, count);
    // With no file made yet, the bytes only gather, however many they are.
    return file_ == kInvalidHandle || pending_.size() < kFlushSize || Flush(error);
}

bool MessageFile::Flush(FileError* error)
{
    // Tested before the empty case, because a failed write empties the buffer too and would
    // otherwise pass for success here.
    if (failed_) {
        *error = failure_;
        return false;
    }
    if (pending_.empty()) {
        return true;
    }
    uint32_t written = 0;
    auto count = static_cast<uint32_t>(pending_.size());
    UnfinishedOutput::WriteGuard guard;
    bool ok = files_.Write(file_, pending_.data(), count, &written, &failure_);
    if (ok && written != count) {
        ok = false;
        failure_ = FileError::NoSpace;
    }
    // Counted on failure as well, since a partial write leaves its bytes in the file.
    stored_ += written;
    pending_.clear();
    failed_ = !ok;
    if (!ok) {
        *error = failure_;
    }
    return ok;
}

bool MessageFile::Close(MessageOutcome outcome, FileError* error)
{
    if (file_ == kInvalidHandle) {
        return true;
    }
    if (outcome == MessageOutcome::Stopped && stored_ == 0) {
        Discard(); // a stop leaves no empty message file behind
        return true;
    }
    return UnfinishedOutput::Finish(files_, &file_, error);
}

void MessageFile::Discard()
{
    if (file_ == kInvalidHandle) {
        return;
    }
    UnfinishedOutput::End(file_);
    files_.Discard(file_, path_);
    file_ = kInvalidHandle;
}

EmlFileSink::EmlFileSink(FileApi& files, std::string folder, OutputMode mode)
    : folder_(std::move(folder))
    , mode_(mode)
    , file_(files)
{
}

bool EmlFileSink::Begin(uint32_t index, uint32_t /*head*/, FileError* error)
{
    file_.Clear();
    return file_.Create(JoinPath(folder_, MessageFileName(index)), mode_, error);
}

bool EmlFileSink::Append(const unsigned char* data, uint32_t count, FileError* error)
{
    return file_.Add(data, count, error);
}

// A message whose file could not take its name has left nothing under it.
bool EmlFileSink::End(MessageOutcome outcome, uint64_t* bytes, FileError* error)
{
    // Must come before Close, which writes nothing itself: gathered bytes would be lost, and a
    // stopped message with nothing stored yet would be discarded.
    bool ok = file_.Flush(error);
    *bytes = file_.Stored();
    if (!file_.Close(outcome, error)) {
        *bytes = 0;
        ok = false;
    }
    return ok;
}

} // namespace vantrel
