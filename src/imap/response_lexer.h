#pragma once

#include "imap/imap_response.h"

#include <string>

namespace vantrel {

enum class TokenType { End, Atom, String, Open, Close, Nil, Bad };

struct ResponseToken {
    TokenType type = TokenType::End;
    std::string text;
};

// Reads the tokens of a response's pieces: atoms, quoted strings, literals (as strings),
// parentheses and NIL. A line ending in "{N}" is followed by its literal, then the next line.
class ResponseLexer {
public:
    explicit ResponseLexer(const ResponsePieces& pieces, size_t line = 0, size_t offset = 0);

    ResponseToken Next();

    // The rest of the current line as it is, after one space; the literals after it are left.
    std::string RestOfLine();

    size_t Offset() const { return offset_; }

private:
    const std::string& Line() const { return pieces_.lines[line_]; }
    ResponseToken Quoted();
    ResponseToken LiteralOrAtom();

    const ResponsePieces& pieces_;
    size_t line_;
    size_t offset_;
};

// "{12}" or "{12+}" at the end of a line: the literal's length.
std::optional<uint64_t> LiteralLength(const std::string& line);

} // namespace vantrel
