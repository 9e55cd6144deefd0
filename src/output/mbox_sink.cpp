/*
 * Gathers all messages in one mbox file. writer_ puts each message's mbox form into out_, and
 * Flush carries that to the file, when the buffer is full and at the end of the message. The first
 * Begin opens the file, and Close gives it its name after the last End. A failure is kept in
 * failure_, which turns away each later Begin.
 */
#include "output/mbox_sink.h"

#include "engine/unfinished_output.h"

#include <span>

namespace vantrel {

MboxSink::MboxSink(FileApi& files, const std::string& folder, std::string name, OutputMode mode)
    : files_(files)
    , name_(std::move(name))
    , path_(JoinPath(folder, name_))
    , mode_(mode)
    , writer_(out_)
{
    // Append flushes only after out_ has reached kFlushSize, so the buffer can run past it; the
    // extra room is for that.
    out_.reserve(kFlushSize + kMaxHeaderBytes);
}

MboxSink::~MboxSink()
{
    Close(nullptr);
}

bool MboxSink::Close(FileError* error)
{
    // With no message begun there is no file, and that counts as success.
    if (file_ == kInvalidHandle) {
        return true;
    }
    return UnfinishedOutput::Finish(files_, &file_, error);
}

bool MboxSink::MadeFile(FileIdentity* identity) const
{
    if (identified_) {
        *identity = identity_;
    }
    return identified_;
}

bool MboxSink::Begin(uint32_t /*index*/, uint32_t /*head*/, FileError* error)
{
    // Opening is tried once. If it fails, later messages get the same error from failure_ without
    // another try.
    if (!tried_) {
        tried_ = true;
        file_ = files_.OpenOutput(path_, mode_, &failure_);
        identified_ = file_ != kInvalidHandle && files_.Identify(file_, &identity_);
    }
    // Set before the failure check, so that a refused message has a label too. Positions are
    // counted from 1 for the reader.
    record_ = { name_, name_ + ", message " + std::to_string(position_ + 1), {} };
    if (failure_ != FileError::None) {
        *error = failure_;
        return false;
    }
    ++position_;
    out_.clear();
    messageBytes_ = 0;
    flushedInMessage_ = 0;
    writer_.Begin();
    UnfinishedOutput::Begin(files_, file_, path_, wholeBytes_);
    return true;
}

bool MboxSink::Append(const unsigned char* data, uint32_t count, FileError* error)
{
    writer_.Append(std::span(data, count));
    messageBytes_ += count;
    return out_.size() < kFlushSize || Flush(error);
}

bool MboxSink::Flush(FileError* error)
{
    if (failure_ != FileError::None) {
        *error = failure_;
        return false;
    }
    uint32_t written = 0;
    auto count = static_cast<uint32_t>(out_.size());
    bool ok = true;
    if (count != 0) {
        UnfinishedOutput::WriteGuard guard;
        ok = files_.Write(file_, out_.data(), count, &written, &failure_);
    }
    if (ok && written != count) {
        failure_ = FileError::NoSpace; // a short count without an error: the device is full
        ok = false;
    }
    // A partial write counts too, because End reports how much of a failed message arrived.
    flushedInMessage_ += written;
    out_.clear();
    if (!ok) {
        *error = failure_;
    }
    return ok;
}

bool MboxSink::End(MessageOutcome outcome, uint64_t* bytes, FileError* error)
{
    writer_.End();
    record_.fields = writer_.Fields();
    if (outcome == MessageOutcome::Stopped && messageBytes_ == 0) {
        out_.clear(); // a stop before the first byte adds no empty message
        // The number is given back, so the next message does not skip one.
        --position_;
        *bytes = 0;
        return true;
    }
    // With 500 message bytes, a failure after 300 written reports 300; after 520 of a longer mbox
    // form it reports 500.
    bool ok = Flush(error);
    // The message's own bytes, or as many bytes of its mbox form as reached the file.
    *bytes = ok ? messageBytes_ : std::min(messageBytes_, flushedInMessage_);
    UnfinishedOutput::End(file_);
    if (ok) {
        wholeBytes_ += flushedInMessage_;
    } else if (wholeBytes_ != 0) {
        // If whole messages fill 4000 bytes and the next fails 1500 bytes in, the file goes back
        // to 4000.
        files_.TakeBack(file_, path_, wholeBytes_); // a torn message never stays at the end
    }
    return ok;
}

} // namespace vantrel
