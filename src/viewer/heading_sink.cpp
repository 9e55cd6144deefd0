/*
 * Gathers a message's pieces until the empty line that ends the header, then merely adds up their
 * sizes. Begin clears the state, so one sink serves message after message, and Header must be used
 * before the next Begin.
 */
#include "viewer/heading_sink.h"

#include "mail/header_fields.h"

#include <algorithm>

namespace vantrel {

bool HeadingSink::Begin(uint32_t /*index*/, uint32_t /*head*/, FileError* /*error*/)
{
    header_.clear();
    bytes_ = 0;
    headerEnded_ = false;
    return true;
}

bool HeadingSink::Append(const unsigned char* data, uint32_t count, FileError* /*error*/)
{
    bytes_ += count;
    if (headerEnded_) {
        return true;
    }
    size_t room = kMaxHeaderBytes - header_.size();
    size_t from = header_.size() < 3 ? 0 : header_.size() - 3; // an empty line may straddle two pieces
    header_.append(reinterpret_cast<const char*>(data), std::min<size_t>(count, room));
    size_t blank = header_.find("\n\n", from);
    size_t crlf = header_.find("\n\r\n", from);
    // npos is the largest size_t, so min picks the match that exists, or the earlier of two. In
    // "A: b\n\nText" the match is at 4 and 6 bytes stay.
    size_t end = std::min(blank == std::string::npos ? blank : blank + 2, crlf == std::string::npos ? crlf : crlf + 3);
    if (end != std::string::npos) {
        header_.resize(end);
        headerEnded_ = true;
    } else if (header_.size() == kMaxHeaderBytes) {
        headerEnded_ = true;
    }
    return true;
}

bool HeadingSink::End(MessageOutcome /*outcome*/, uint64_t* bytes, FileError* /*error*/)
{
    *bytes = bytes_;
    return true;
}

} // namespace vantrel
