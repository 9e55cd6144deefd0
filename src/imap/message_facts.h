#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// What the upload needs to know of a message's header.
struct MessageFacts {
    std::optional<int64_t> date; // the Date: header, as the file times take it
    std::string messageId; // raw, unfolded
    std::string dateText; // raw, unfolded
    uint64_t crlfSize = 0; // the size with every bare LF counted as CRLF, as servers count it
};

MessageFacts ReadMessageFacts(std::string_view message);

// UID SEARCH criteria that find this message in a folder: its Message-ID, else its Date and
// size, else its size alone.
std::string SearchCriteria(const MessageFacts& facts);

// Whether a server's copy whose header block is `serverHeader` begins as `message` does, line
// endings aside (servers keep CRLF): how a message without Message-ID is told from another of the
// same date and size.
bool SameHeader(std::string_view serverHeader, std::string_view message);

// A digest of the bytes, in hex, to tell a recorded message from another under the same key.
std::string MessageDigestText(std::string_view message);

} // namespace vantrel
