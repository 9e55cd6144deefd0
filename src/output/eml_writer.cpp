#include "output/eml_writer.h"

#include "engine/dbx_format.h"
#include "engine/eml_sink.h"
#include "engine/unfinished_output.h"
#include "mail/file_names.h"

namespace vantrel {

EmlWriter::EmlWriter(FileApi& files, std::string folder, EmlWriterOptions options)
    : files_(files)
    , folder_(std::move(folder))
    , options_(options)
{
    pending_.reserve(kFlushSize + kChunkDataSize);
}

EmlWriter::~EmlWriter()
{
    Close();
}

void EmlWriter::Close()
{
    if (file_ != kInvalidHandle) {
        UnfinishedOutput::End(file_);
        files_.Close(file_);
        file_ = kInvalidHandle;
    }
}

bool EmlWriter::Begin(uint32_t index, uint32_t /*head*/, FileError* /*error*/)
{
    Close();
    index_ = index;
    record_ = {};
    path_.clear();
    pending_.clear();
    stored_ = 0;
    opened_ = false;
    created_ = true;
    failed_ = false;
    failure_ = FileError::None;
    return true;
}

// A cheap look at the new bytes only: the whole header is searched again only when they
// may have completed an empty line.
bool EmlWriter::HeaderComplete(size_t from) const
{
    if (pending_.size() >= kMaxHeaderBytes) {
        return true;
    }
    bool blank = false;
    for (size_t i = from < 2 ? 0 : from - 2; i < pending_.size() && !blank; ++i) {
        blank = pending_[i] == '\n'
            && (i == 0 || pending_[i - 1] == '\n' || (pending_[i - 1] == '\r' && (i == 1 || pending_[i - 2] == '\n')));
    }
    return blank && HeaderBlockLength(pending_).has_value();
}

bool EmlWriter::Append(const unsigned char* data, uint32_t count, FileError* error)
{
    size_t from = pending_.size();
    pending_.insert(pending_.end(), data, data + count);
    if (!opened_) {
        return !HeaderComplete(from) || Open(error);
    }
    return pending_.size() < kFlushSize || Flush(error);
}

// Names the file from the header held back so far, and makes it.
bool EmlWriter::Open(FileError* error)
{
    opened_ = true;
    record_.fields = ReadHeaderFields(pending_);
    std::string base = options_.names == NameStyle::Number
        ? std::string()
        : DateSubjectName(record_.fields.date, record_.fields.subject);
    for (failure_ = FileError::Exists; failure_ == FileError::Exists;) {
        record_.file = base.empty() ? MessageFileName(index_) : names_.Add(base) + ".eml";
        path_ = JoinPath(folder_, record_.file);
        failure_ = FileError::None;
        file_ = files_.OpenOutput(path_, options_.mode, &failure_);
        if (base.empty()) {
            break; // a numbered name has no other to move on to
        }
    }
    record_.label = record_.file;
    if (file_ == kInvalidHandle) {
        created_ = false;
        failed_ = true;
        *error = failure_;
        return false;
    }
    UnfinishedOutput::Begin(files_, file_, path_, 0);
    return true;
}

bool EmlWriter::Flush(FileError* error)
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

void EmlWriter::SetTime()
{
    if (options_.setTimes && record_.fields.date && !files_.SetModifiedTime(file_, *record_.fields.date, nullptr)) {
        ++timesNotSet_;
    }
}

bool EmlWriter::End(MessageOutcome outcome, uint64_t* bytes, FileError* error)
{
    bool nothing = pending_.empty() && !opened_;
    if (outcome == MessageOutcome::Stopped && nothing) {
        *bytes = 0;
        return true; // a stop before the first byte makes no file at all
    }
    bool ok = (opened_ || Open(error)) && Flush(error);
    *bytes = stored_;
    if (ok) {
        SetTime(); // last, so that no later write moves the time again
    }
    Close();
    if (created_ && outcome == MessageOutcome::Stopped && stored_ == 0) {
        files_.Remove(path_);
    }
    return ok;
}

} // namespace vantrel
