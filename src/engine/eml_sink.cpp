#include "engine/eml_sink.h"

#include "engine/dbx_format.h"
#include "engine/unfinished_output.h"

namespace vantrel {

std::string MessageFileName(uint32_t index)
{
    return "mail_" + std::to_string(index) + ".eml";
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        return name;
    }
    char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + '/' + name;
}

bool WritePending(
    FileApi& files, FileHandle file, std::vector<unsigned char>& pending, uint64_t* stored, FileError* error)
{
    if (pending.empty()) {
        return true;
    }
    uint32_t written = 0;
    auto count = static_cast<uint32_t>(pending.size());
    UnfinishedOutput::WriteGuard guard;
    bool ok = files.Write(file, pending.data(), count, &written, error);
    if (ok && written != count) {
        ok = false;
        *error = FileError::NoSpace;
    }
    *stored += written;
    pending.clear();
    return ok;
}

EmlFileSink::EmlFileSink(FileApi& files, std::string folder, OutputMode mode)
    : files_(files)
    , folder_(std::move(folder))
    , mode_(mode)
{
    pending_.reserve(kFlushSize + kChunkDataSize);
}

EmlFileSink::~EmlFileSink()
{
    Close();
}

void EmlFileSink::Close()
{
    if (file_ != kInvalidHandle) {
        UnfinishedOutput::End(file_);
        files_.Close(file_);
        file_ = kInvalidHandle;
    }
}

bool EmlFileSink::Begin(uint32_t index, uint32_t /*head*/, FileError* error)
{
    Close();
    path_ = JoinPath(folder_, MessageFileName(index));
    pending_.clear();
    stored_ = 0;
    failed_ = false;
    failure_ = FileError::None;
    file_ = files_.OpenOutput(path_, mode_, error);
    if (file_ == kInvalidHandle) {
        return false;
    }
    UnfinishedOutput::Begin(files_, file_, path_, 0);
    return true;
}

bool EmlFileSink::Append(const unsigned char* data, uint32_t count, FileError* error)
{
    pending_.insert(pending_.end(), data, data + count);
    return pending_.size() < kFlushSize || Flush(error);
}

bool EmlFileSink::Flush(FileError* error)
{
    if (failed_) {
        *error = failure_;
        return false;
    }
    if (!WritePending(files_, file_, pending_, &stored_, &failure_)) {
        failed_ = true;
        *error = failure_;
        return false;
    }
    return true;
}

bool EmlFileSink::End(MessageOutcome outcome, uint64_t* bytes, FileError* error)
{
    bool ok = Flush(error);
    *bytes = stored_;
    Close();
    if (outcome == MessageOutcome::Stopped && stored_ == 0) {
        files_.Remove(path_); // a stop leaves no empty message file behind
    }
    return ok;
}

} // namespace vantrel
