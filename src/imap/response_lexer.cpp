/*
 * Splits a response, already cut into lines and literals, into tokens. Next goes by the character
 * at the current place and leaves quotes and braces to Quoted and LiteralOrAtom. The place moves
 * to the next line only when a literal is taken. It stays put on a Bad token, so a caller has to
 * stop at Bad and not wait for End.
 */
#include "imap/response_lexer.h"

namespace vantrel {
namespace {

    // Brackets, backslashes and bytes above 0x7F belong to atoms, so "\Seen" and "BODY[]" each
    // come out whole.
    bool IsAtomChar(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u != 0x7F && c != '(' && c != ')' && c != '{' && c != '"';
    }

    // Only bare words are tested with this; a quoted "NIL" stays a string.
    bool IsNil(const std::string& atom)
    {
        return atom.size() == 3 && (atom[0] | 0x20) == 'n' && (atom[1] | 0x20) == 'i' && (atom[2] | 0x20) == 'l';
    }

} // namespace

std::optional<uint64_t> LiteralLength(const std::string& line)
{
    if (line.empty() || line.back() != '}')
        return std::nullopt;
    const size_t open = line.rfind('{');
    if (open == std::string::npos)
        return std::nullopt;
    std::string digits = line.substr(open + 1, line.size() - open - 2);
    if (!digits.empty() && digits.back() == '+')
        digits.pop_back();
    return ParseNumber(digits);
}

ResponseLexer::ResponseLexer(const ResponsePieces& pieces, size_t line, size_t offset)
    : pieces_(pieces)
    , line_(line)
    , offset_(offset)
{
}

ResponseToken ResponseLexer::Next()
{
    while (line_ < pieces_.lines.size() && offset_ < Line().size() && Line()[offset_] == ' ')
        ++offset_;
    if (line_ >= pieces_.lines.size() || offset_ >= Line().size())
        return {};
    const char c = Line()[offset_];
    if (c == '(' || c == ')') {
        ++offset_;
        return { c == '(' ? TokenType::Open : TokenType::Close, std::string(1, c) };
    }
    if (c == '"')
        return Quoted();
    if (c == '{')
        return LiteralOrAtom();
    const size_t begin = offset_;
    while (offset_ < Line().size() && IsAtomChar(Line()[offset_]))
        ++offset_;
    if (offset_ == begin)
        return { TokenType::Bad, Line() };
    std::string atom = Line().substr(begin, offset_ - begin);
    return { IsNil(atom) ? TokenType::Nil : TokenType::Atom, std::move(atom) };
}

ResponseToken ResponseLexer::Quoted()
{
    std::string text;
    for (size_t at = offset_ + 1; at < Line().size(); ++at) {
        char c = Line()[at];
        if (c == '"') {
            offset_ = at + 1;
            return { TokenType::String, std::move(text) };
        }
        // A backslash makes the next character plain text, so an escaped quote does not end the
        // string.
        if (c == '\\' && at + 1 < Line().size())
            c = Line()[++at];
        text.push_back(c);
    }
    return { TokenType::Bad, Line() };
}

ResponseToken ResponseLexer::LiteralOrAtom()
{
    // A literal's "{N}" is always the last thing on its line, and its bytes follow it.
    if (!LiteralLength(Line()) || Line().rfind('{') != offset_ || line_ >= pieces_.literals.size())
        return { TokenType::Bad, Line() };
    // literals[line_] holds the bytes that followed lines[line_]; reading goes on at the start of
    // the line after them.
    ResponseToken token { TokenType::String, pieces_.literals[line_] };
    ++line_;
    offset_ = 0;
    return token;
}

std::string ResponseLexer::RestOfLine()
{
    if (line_ >= pieces_.lines.size() || offset_ >= Line().size())
        return {};
    const size_t begin = Line()[offset_] == ' ' ? offset_ + 1 : offset_;
    std::string rest = Line().substr(begin);
    // Next gives End from here on, even where a literal follows the line.
    offset_ = Line().size();
    return rest;
}

} // namespace vantrel
