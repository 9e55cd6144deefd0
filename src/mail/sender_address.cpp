/*
 * Pulls one bare address out of a From value. Comments go first, so that brackets and commas
 * inside them cannot mislead the later searches, which themselves skip quoted strings. The address
 * is then taken from between angle brackets, or failing those from the text before the first
 * comma. Whatever is left must pass a character check, or the result is empty.
 */
#include "mail/sender_address.h"

#include <algorithm>

namespace vantrel {

namespace {

    // The text outside comments; quoted strings are kept whole, quotes included.
    std::string WithoutComments(std::string_view text)
    {
        std::string out;
        int depth = 0;
        bool quoted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // An escaped character is passed over with its backslash, so it cannot open or close a
            // quote or comment.
            if (c == '\\' && i + 1 < text.size()) {
                if (depth == 0)
                    out.append(text.substr(i, 2));
                ++i;
            } else if (quoted || depth == 0) {
                if (c == '"')
                    quoted = !quoted;
                if (c == '(' && !quoted)
                    ++depth;
                else
                    out.push_back(c);
            } else if (c == '(') {
                // Comments nest: "a (b (c)) d" reaches depth 2 and leaves "a  d".
                ++depth;
            } else if (c == ')') {
                --depth;
            }
        }
        return out;
    }

    // The first or last position of `wanted` outside quoted strings.
    size_t FindUnquoted(std::string_view text, char wanted, bool last)
    {
        size_t found = std::string_view::npos;
        bool quoted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '"') {
                quoted = !quoted;
            } else if (!quoted && text[i] == wanted) {
                found = i;
                if (!last)
                    return found;
            }
        }
        return found;
    }

    std::string_view Trim(std::string_view text)
    {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return {};
        return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    }

    // Bytes from 0x80 up pass, as the cast keeps them above the space.
    bool Fits(std::string_view address)
    {
        return !address.empty() && std::ranges::none_of(address, [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == 0x7F
                || std::string_view("<>(),;:").find(c) != std::string_view::npos;
        });
    }

} // namespace

std::string SenderAddress(std::string_view from)
{
    const std::string text = WithoutComments(from);
    std::string_view view = text;
    const size_t close = FindUnquoted(view, '>', false);
    // The last '<' before the first '>', so "a < b <x@y>" gives "x@y".
    const size_t open = close == std::string_view::npos ? close : FindUnquoted(view.substr(0, close), '<', true);
    if (open != std::string_view::npos) {
        view = view.substr(open + 1, close - open - 1);
        // Drops a source route: "@r1,@r2:a@b" has its colon at 7 and leaves "a@b".
        const size_t routeEnd = view.find(':');
        if (view.starts_with('@') && routeEnd != std::string_view::npos)
            view = view.substr(routeEnd + 1);
    } else {
        view = view.substr(0, FindUnquoted(view, ',', false));
    }
    view = Trim(view);
    return Fits(view) ? std::string(view) : std::string();
}

} // namespace vantrel
