#pragma once

#include "imap/imap_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

enum class ResponseKind { Untagged, Tagged, Continuation };
enum class ResponseStatus { None, Ok, No, Bad, Preauth, Bye };

// One server response, read only as far as this program needs: the status and its bracketed
// code, and the data of CAPABILITY, LIST, SEARCH, FLAGS, ENABLED, FETCH and "* N NAME".
struct ImapResponse {
    ResponseKind kind = ResponseKind::Untagged;
    std::string tag;
    ResponseStatus status = ResponseStatus::None;
    std::string code; // the bracketed code's name in upper case: "APPENDUID", "PERMANENTFLAGS"
    std::vector<std::string> codeArgs; // its arguments; a parenthesised list's items are listed flat
    std::string text; // the human-readable rest
    std::string name; // upper case: "CAPABILITY", "LIST", "SEARCH", "EXISTS"
    uint64_t number = 0; // "* 12 EXISTS"
    std::vector<std::string> words; // CAPABILITY, SEARCH, FLAGS, ENABLED: the items, lists flat
    std::vector<std::string> listFlags; // LIST
    std::string delimiter; // LIST: one character, or empty for NIL
    std::string mailbox; // LIST: the name as the server sent it
    // FETCH: each item's name in upper case and its value; a list value (FLAGS) is left out.
    std::vector<std::pair<std::string, std::string>> fetched;
};

// The pieces of one response as the reader found them: the text lines, and after each line
// that ends in "{N}" the N bytes of its literal.
struct ResponsePieces {
    std::vector<std::string> lines;
    std::vector<std::string> literals; // literals[i] follows lines[i]
};

// Reads one response's pieces; a Protocol error, with the line, for what is not IMAP.
std::optional<ImapResponse> ParseResponse(const ResponsePieces& pieces, ImapError* error);

// A decimal number of at most 20 digits that fits 64 bits; nothing for anything else.
std::optional<uint64_t> ParseNumber(const std::string& text);

} // namespace vantrel
