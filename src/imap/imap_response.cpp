/*
 * Turns the collected pieces of one server response into an ImapResponse. ParseResponse takes a
 * "+" line as plain text; otherwise it reads two tokens, then sends a status word to
 * ReadStatusText and other untagged lines to ReadData, which picks a reader by the data's name.
 * The readers take tokens from the lexer passed along, so each must start exactly where the last
 * one stopped. A reader's false becomes a Protocol error quoting the first line, while unreadable
 * FETCH data only loses its items.
 */
#include "imap/imap_response.h"

#include "imap/response_lexer.h"

#include <algorithm>

namespace vantrel {
namespace {

    constexpr size_t kQuotedLineLimit = 200;

    // Folds a-z alone, so the result does not depend on the locale and bytes past ASCII stay as
    // they are.
    std::string Upper(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
            [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        return text;
    }

    bool Fail(const ResponsePieces& pieces, ImapError* error)
    {
        const std::string line = pieces.lines.empty() ? std::string() : pieces.lines.front();
        *error = MakeImapError(
            ImapErrorKind::Protocol, "the server's answer could not be read", line.substr(0, kQuotedLineLimit));
        return false;
    }

    // None also means "not a status word", which is what sends ParseResponse on to the data
    // readers.
    ResponseStatus StatusOf(const std::string& word)
    {
        const std::string upper = Upper(word);
        if (upper == "OK")
            return ResponseStatus::Ok;
        if (upper == "NO")
            return ResponseStatus::No;
        if (upper == "BAD")
            return ResponseStatus::Bad;
        if (upper == "PREAUTH")
            return ResponseStatus::Preauth;
        if (upper == "BYE")
            return ResponseStatus::Bye;
        return ResponseStatus::None;
    }

    // Every item up to the end, parenthesised lists flat; false for a token that is not IMAP.
    bool ReadItems(ResponseLexer& lexer, std::vector<std::string>* items)
    {
        int depth = 0;
        for (ResponseToken token = lexer.Next(); token.type != TokenType::End; token = lexer.Next()) {
            // An unmatched ")" is refused before the depth could go negative; an unmatched "("
            // shows as a depth above zero at the end.
            if (token.type == TokenType::Bad || (token.type == TokenType::Close && depth == 0))
                return false;
            depth += token.type == TokenType::Open ? 1 : token.type == TokenType::Close ? -1 : 0;
            if (token.type == TokenType::Atom || token.type == TokenType::String || token.type == TokenType::Nil)
                items->push_back(std::move(token.text));
        }
        return depth == 0;
    }

    // "[NAME args] text" after a status word.
    bool ReadStatusText(ResponseLexer& lexer, ImapResponse* response)
    {
        std::string rest = lexer.RestOfLine();
        if (!rest.empty() && rest.front() == '[') {
            // "[APPENDUID 38505 3955] done" gives the code APPENDUID, the arguments 38505 and
            // 3955, and the text "done".
            const size_t close = rest.find(']');
            if (close == std::string::npos)
                return false;
            const std::string inside = rest.substr(1, close - 1);
            const size_t space = inside.find(' ');
            // Without a space, substr up to npos takes the whole of it, so "[READ-WRITE]" is a
            // code with no arguments.
            response->code = Upper(inside.substr(0, space));
            if (space != std::string::npos) {
                // RestOfLine has already taken the arguments out of the main lexer, so they get a
                // lexer of their own, with no literals.
                ResponsePieces codePieces { { inside.substr(space + 1) }, {} };
                ResponseLexer codeLexer(codePieces);
                if (!ReadItems(codeLexer, &response->codeArgs))
                    return false;
            }
            rest.erase(0, close + 1);
            if (!rest.empty() && rest.front() == ' ')
                rest.erase(0, 1);
        }
        response->text = std::move(rest);
        return true;
    }

    // Expects flags, delimiter and name in that order: (\HasNoChildren) "/" INBOX gives one flag,
    // the delimiter "/" and the mailbox INBOX. Anything after the name makes the response
    // unreadable.
    bool ReadList(ResponseLexer& lexer, ImapResponse* response)
    {
        if (lexer.Next().type != TokenType::Open)
            return false;
        for (ResponseToken token = lexer.Next(); token.type != TokenType::Close; token = lexer.Next()) {
            // This also ends the loop when the line stops before the ")", since End is not an
            // Atom.
            if (token.type != TokenType::Atom)
                return false;
            response->listFlags.push_back(std::move(token.text));
        }
        ResponseToken delimiter = lexer.Next();
        // NIL passes both tests and leaves the delimiter empty, the sign of a server without a
        // hierarchy.
        if (delimiter.type == TokenType::String && delimiter.text.size() == 1)
            response->delimiter = delimiter.text;
        else if (delimiter.type != TokenType::Nil)
            return false;
        ResponseToken name = lexer.Next();
        if (name.type != TokenType::String && name.type != TokenType::Atom)
            return false;
        response->mailbox = std::move(name.text);
        return lexer.Next().type == TokenType::End;
    }

    // Skips a parenthesised value whose "(" was read.
    bool SkipList(ResponseLexer& lexer)
    {
        int depth = 1;
        while (depth > 0) {
            const ResponseToken token = lexer.Next();
            if (token.type == TokenType::End || token.type == TokenType::Bad)
                return false;
            depth += token.type == TokenType::Open ? 1 : token.type == TokenType::Close ? -1 : 0;
        }
        return true;
    }

    // "(NAME value NAME value ...)"; a FETCH that cannot be read this way is kept without items,
    // since servers send FETCH data of their own accord and the command it came with goes on.
    void ReadFetch(ResponseLexer& lexer, ImapResponse* response)
    {
        bool read = lexer.Next().type == TokenType::Open;
        while (read) {
            ResponseToken name = lexer.Next();
            // A ")" where a name is due closes the list, and nothing may follow it.
            if (name.type == TokenType::Close) {
                read = lexer.Next().type == TokenType::End;
                break;
            }
            ResponseToken value = lexer.Next();
            // SkipList comes last because it consumes tokens and may run only once the value is
            // known to be "(". A skipped list then matches neither branch and stores nothing:
            // (FLAGS (\Seen) UID 7) leaves just UID with 7.
            if (name.type != TokenType::Atom || value.type == TokenType::End || value.type == TokenType::Bad
                || value.type == TokenType::Close || (value.type == TokenType::Open && !SkipList(lexer))) {
                read = false;
            } else if (value.type != TokenType::Open) {
                response->fetched.emplace_back(Upper(name.text), std::move(value.text));
            }
        }
        // Items read before the bad token go too, so a caller never sees half of a FETCH.
        if (!read)
            response->fetched.clear();
    }

    bool ReadData(ResponseLexer& lexer, const std::string& word, ImapResponse* response)
    {
        // The number comes before the name in "* 12 EXISTS", so the first word is tried as a
        // number and the name is read after it.
        if (const auto number = ParseNumber(word)) {
            response->number = *number;
            const ResponseToken name = lexer.Next();
            if (name.type != TokenType::Atom)
                return false;
            response->name = Upper(name.text);
            if (response->name == "FETCH")
                ReadFetch(lexer, response);
            return true; // "* N EXISTS" and the like: the rest is not needed
        }
        response->name = Upper(word);
        if (response->name == "LIST" || response->name == "LSUB")
            return ReadList(lexer, response);
        if (response->name == "CAPABILITY" || response->name == "SEARCH" || response->name == "FLAGS"
            || response->name == "ENABLED")
            return ReadItems(lexer, &response->words);
        // Data without a reader here is accepted with only its name, so an extension's untagged
        // line does not stop a command.
        return true;
    }

} // namespace

std::optional<uint64_t> ParseNumber(const std::string& text)
{
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so value * 10 + digit cannot wrap. At the last digit of
        // 18446744073709551615, value equals (UINT64_MAX - 5) / 10 and passes; a final 6 lowers
        // the bound by one and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<ImapResponse> ParseResponse(const ResponsePieces& pieces, ImapError* error)
{
    if (pieces.lines.empty() || pieces.lines.front().empty())
        return Fail(pieces, error), std::nullopt;
    ImapResponse response;
    const std::string& first = pieces.lines.front();
    // Checked on the raw line, because the text after "+" is free and need not split into tokens.
    // Both "+ go on" and "+go on" give "go on", and a bare "+" gives empty text.
    if (first[0] == '+') {
        response.kind = ResponseKind::Continuation;
        response.text = first.size() > 1 && first[1] == ' ' ? first.substr(2) : first.substr(1);
        return response;
    }
    ResponseLexer lexer(pieces);
    const ResponseToken tag = lexer.Next();
    const ResponseToken word = lexer.Next();
    if (tag.type != TokenType::Atom || word.type != TokenType::Atom)
        return Fail(pieces, error), std::nullopt;
    response.kind = tag.text == "*" ? ResponseKind::Untagged : ResponseKind::Tagged;
    response.tag = response.kind == ResponseKind::Tagged ? tag.text : std::string();
    response.status = StatusOf(word.text);
    // Stays false for a tagged line without a status word, which makes it a Protocol error.
    bool read = false;
    if (response.status != ResponseStatus::None)
        read = ReadStatusText(lexer, &response);
    else if (response.kind == ResponseKind::Untagged)
        read = ReadData(lexer, word.text, &response);
    if (!read)
        return Fail(pieces, error), std::nullopt;
    return response;
}

} // namespace vantrel
