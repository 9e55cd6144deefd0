/*
 * Makes text of arbitrary bytes fit for a terminal or for JSON. TerminalText and ValidUtf8 both
 * walk it one UTF-8 sequence at a time with SequenceLength; where that returns 0 they deal with a
 * single byte and try again at the next, so one bad byte costs no valid text after it. PutPath
 * builds on ValidUtf8 and also keeps the exact bytes of a path that had to change.
 */
#include "cli/json_text.h"

namespace vantrel {
namespace {

    // The length of the well-formed UTF-8 sequence at `at`, or 0 when there is none.
    size_t SequenceLength(const std::string& text, size_t at)
    {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
        unsigned char lead = byte(at);
        if (lead < 0x80) {
            return 1;
        }
        // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin overlong forms,
        // and leads above 0xF4 would pass U+10FFFF.
        size_t length = lead >= 0xC2 && lead <= 0xDF ? 2
            : lead >= 0xE0 && lead <= 0xEF           ? 3
            : lead >= 0xF0 && lead <= 0xF4           ? 4
                                                     : 0;
        // A sequence cut off by the end of the text stops here, before its missing bytes are read.
        if (length == 0 || at + length > text.size()) {
            return 0;
        }
        // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
        unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (byte(at + 1) < low || byte(at + 1) > high) {
            return 0;
        }
        for (size_t i = 2; i < length; ++i) {
            if ((byte(at + i) & 0xC0) != 0x80) {
                return 0;
            }
        }
        return length;
    }

    void AppendHex(std::string& out, const char* prefix, unsigned value, int digits)
    {
        static const char* const kHex = "0123456789abcdef";
        out += prefix;
        // Highest digit first: with two digits the shift is 4, then 0, so 0x1B gives "1b".
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            out += kHex[(value >> shift) & 15];
        }
    }

    // Appends the escape for the character of `length` bytes at `at`; false when it shows as itself.
    bool AppendEscape(std::string& out, const std::string& text, size_t at, size_t length)
    {
        auto byte = static_cast<unsigned char>(text[at]);
        // An escape byte in a file name would otherwise steer the terminal; 0x1B is shown as \x1b.
        if (length == 1 && (byte < 0x20 || byte == 0x7F)) {
            const char* named = byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : byte == '\t' ? "\\t" : nullptr;
            if (named != nullptr) {
                out += named;
            } else {
                AppendHex(out, "\\x", byte, 2);
            }
            return true;
        }
        auto second = length == 2 ? static_cast<unsigned char>(text[at + 1]) : 0;
        if (length == 2 && byte == 0xC2 && second < 0xA0) {
            AppendHex(out, "\\u00", second, 2); // U+0080 to U+009F
            return true;
        }
        return false;
    }

} // namespace

std::string TerminalText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = SequenceLength(text, at);
        if (length == 0) {
            AppendHex(out, "\\x", static_cast<unsigned char>(text[at]), 2);
            ++at;
            continue;
        }
        if (!AppendEscape(out, text, at, length)) {
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

std::string ValidUtf8(const std::string& text, bool* changed)
{
    std::string valid;
    valid.reserve(text.size());
    bool replaced = false;
    for (size_t at = 0; at < text.size();) {
        size_t length = SequenceLength(text, at);
        if (length == 0) {
            // U+FFFD in UTF-8, one for each bad byte.
            valid += "\xEF\xBF\xBD";
            replaced = true;
            ++at;
        } else {
            valid.append(text, at, length);
            at += length;
        }
    }
    if (changed != nullptr) {
        *changed = replaced;
    }
    return valid;
}

void PutPath(nlohmann::json& object, const std::string& key, const std::string& path)
{
    bool changed = false;
    object[key] = ValidUtf8(path, &changed);
    if (changed) {
        static const char* const kHex = "0123456789abcdef";
        std::string hex;
        for (unsigned char byte : path) {
            hex += kHex[byte >> 4];
            hex += kHex[byte & 15];
        }
        // For the key "path" and the bytes 61 FF, "path" holds "a" and U+FFFD, and "pathBytes"
        // holds "61ff".
        object[key + "Bytes"] = hex;
    }
}

} // namespace vantrel
