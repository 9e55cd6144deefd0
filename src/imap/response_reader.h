#pragma once

#include "imap/imap_response.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// Cuts the bytes a server sends into whole responses, however they arrive. A response longer
// than the limit is an error rather than memory spent on it.
class ResponseReader {
public:
    explicit ResponseReader(size_t maxResponseBytes = 4 * 1024 * 1024);

    void Feed(std::string_view bytes);

    // The next whole response; nothing with `error` clear while more bytes are needed.
    std::optional<ImapResponse> Next(ImapError* error);

    bool HasPartial() const { return !buffer_.empty(); }

private:
    bool TakePieces(ResponsePieces* pieces, ImapError* error);

    size_t maxResponseBytes_;
    std::string buffer_;
    size_t resumeLine_ = 0; // the line where the last call stopped
    size_t scanned_ = 0; // how far that line was searched for its end
};

} // namespace vantrel
