/*
 * Collects the bytes given to Feed and cuts whole responses off the front of the buffer. Each call
 * of Next cuts again from the first byte, and nothing is removed until a response's last line is
 * there, so the pieces of an unfinished one can be dropped.
 */
#include "imap/response_reader.h"

#include "imap/response_lexer.h"

#include <algorithm>

namespace vantrel {

ResponseReader::ResponseReader(size_t maxResponseBytes)
    : maxResponseBytes_(maxResponseBytes)
{
}

void ResponseReader::Feed(std::string_view bytes)
{
    buffer_.append(bytes);
}

bool ResponseReader::TakePieces(ResponsePieces* pieces, ImapError* error)
{
    size_t at = 0;
    for (;;) {
        // The line where the last call stopped is searched on from where it stopped.
        const size_t lf = buffer_.find('\n', at == resumeLine_ ? std::max(at, scanned_) : at);
        if (lf == std::string::npos) {
            resumeLine_ = at;
            scanned_ = buffer_.size();
            if (buffer_.size() > maxResponseBytes_)
                *error = MakeImapError(ImapErrorKind::Protocol, "the server's answer is too long");
            return false;
        }
        std::string line = buffer_.substr(at, lf - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::optional<uint64_t> literal = LiteralLength(line);
        pieces->lines.push_back(std::move(line));
        // A line that announces no literal closes the response; what follows it in the buffer
        // belongs to the next one.
        if (!literal) {
            buffer_.erase(0, lf + 1);
            resumeLine_ = 0;
            scanned_ = 0;
            return true;
        }
        // The first test keeps the sum in the second from overflowing on a huge length.
        if (*literal > maxResponseBytes_ || lf + 1 + *literal > maxResponseBytes_) {
            *error = MakeImapError(ImapErrorKind::Protocol, "the server's answer is too long");
            return false;
        }
        // A literal is followed by at least the end of its line, so a buffer that stops right
        // after it is still short.
        if (lf + 1 + *literal >= buffer_.size()) {
            resumeLine_ = lf + 1 + *literal;
            scanned_ = resumeLine_;
            return false;
        }
        pieces->literals.push_back(buffer_.substr(lf + 1, *literal));
        at = lf + 1 + *literal;
    }
}

std::optional<ImapResponse> ResponseReader::Next(ImapError* error)
{
    ResponsePieces pieces;
    *error = {};
    if (!TakePieces(&pieces, error))
        return std::nullopt;
    return ParseResponse(pieces, error);
}

} // namespace vantrel
