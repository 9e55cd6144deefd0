/*
 * Gathers the bytes of one message between Begin and End, then parses them and hands the result to
 * the writer for the current folder. SetFolder chooses that folder and restarts the numbering. A
 * write failure in the file is looked up at Begin and End, so Append only has to collect.
 */
#include "output/pst_sink.h"

#include <span>

namespace vantrel {

PstSink::PstSink(pst::PstWriter& writer, PstFile& file, std::string fileName)
    : writer_(writer)
    , file_(file)
    , fileName_(std::move(fileName))
{
}

void PstSink::SetFolder(size_t folder, std::string name)
{
    folder_ = folder;
    folderName_ = std::move(name);
    position_ = 0;
}

bool PstSink::Failed(FileError* error) const
{
    FileError failure = file_.Failure();
    if (failure == FileError::None) {
        return false;
    }
    *error = failure;
    return true;
}

bool PstSink::Begin(uint32_t /*index*/, uint32_t /*head*/, FileError* error)
{
    ++position_;
    record_ = { fileName_, fileName_ + ", " + folderName_ + ", message " + std::to_string(position_), {} };
    bytes_.clear();
    return !Failed(error);
}

bool PstSink::Append(const unsigned char* data, uint32_t count, FileError* /*error*/)
{
    bytes_.append(reinterpret_cast<const char*>(data), count);
    return true;
}

bool PstSink::End(MessageOutcome outcome, uint64_t* bytes, FileError* error)
{
    // This is a view into bytes_, which must not change until AddMessage has returned.
    auto message = std::span(reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size());
    record_.fields = ReadHeaderFields(message);
    *bytes = 0;
    if (outcome == MessageOutcome::Stopped) {
        // The number is given back: if message 5 is stopped, the next Begin names its message 5
        // again.
        --position_;
        return true; // a message cut by a stop never goes in
    }
    if (Failed(error)) {
        return false;
    }
    pst::PstMessage item = pst::MessageFromMime(message);
    item.cut = outcome == MessageOutcome::ChainBroken;
    item.size = bytes_.size();
    // AddMessage tells only success or failure, so the reason comes from the file, or is Other
    // when no write failed.
    if (!writer_.AddMessage(folder_, item)) {
        *error = file_.Failure() != FileError::None ? file_.Failure() : FileError::Other;
        return false;
    }
    ++added_;
    *bytes = bytes_.size();
    return true;
}

} // namespace vantrel
