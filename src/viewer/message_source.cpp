/*
 * Keeps one mailbox open and reads messages from it by their chain heads. Open must succeed before
 * Read or Changed can return true; the stamp it takes is what Changed compares with.
 */
#include "viewer/message_source.h"

#include "engine/cdbx.h"

namespace vantrel {

MessageSource::MessageSource(FileApi& files)
    : files_(files)
{
}

MessageSource::~MessageSource()
{
    // The chain reader was built on this file handle, so it goes before the handle is closed.
    chain_.reset();
    if (file_ != kInvalidHandle) {
        files_.Close(file_);
    }
}

bool MessageSource::Open(const std::string& path, FileError* error)
{
    uint64_t size = 0;
    FileHandle file = files_.OpenShared(path, &size, error);
    if (file == kInvalidHandle) {
        return false;
    }
    if (!files_.Stamp(file, &stamp_)) {
        // Without a stamp, the size from opening and a zero time stand in.
        stamp_ = FileStamp { size, 0 };
    }
    file_ = file;
    chain_ = std::make_unique<ChainTools>(files_, file_, CDbx::kReadTries);
    return true;
}

bool MessageSource::Read(uint32_t head, std::string* bytes)
{
    bytes->clear();
    if (!IsOpen()) {
        return false;
    }
    ChainBreak why = ChainBreak::None;
    MessageOutcome outcome = WalkChain(*chain_, head, &why, [&](const unsigned char* data, uint32_t count) {
        bytes->append(reinterpret_cast<const char*>(data), count);
        return true;
    });
    return outcome == MessageOutcome::Complete;
}

bool MessageSource::Changed()
{
    FileStamp now;
    // A stamp that cannot be read counts as a change.
    return IsOpen() && (!files_.Stamp(file_, &now) || now != stamp_);
}

} // namespace vantrel
