/*
 * Converts folder names between UTF-8 and IMAP's modified UTF-7. The encoder collects neighbouring
 * characters that are not printable ASCII as UTF-16 units and writes them as one shifted base64
 * run. The decoder undoes this and refuses other spellings of the same text, so that a folder name
 * has a single encoded form. Both give up on the whole name at the first bad character or run.
 */
#include "imap/mutf7.h"

#include "mail/utf8.h"

#include <cstdint>
#include <vector>

namespace vantrel {
namespace {

    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

    bool IsPrintable(char32_t c)
    {
        return c >= 0x20 && c <= 0x7E;
    }

    int AlphabetValue(char c)
    {
        const size_t at = kAlphabet.find(c);
        return at == std::string_view::npos ? -1 : static_cast<int>(at);
    }

    // Characters from 0x10000 up become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
    // upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
    void AppendUnits(char32_t c, std::vector<uint16_t>* units)
    {
        if (c < 0x10000) {
            units->push_back(static_cast<uint16_t>(c));
            return;
        }
        const char32_t v = c - 0x10000;
        units->push_back(static_cast<uint16_t>(0xD800 + (v >> 10)));
        units->push_back(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
    }

    // Cuts the units into 6-bit digits, highest bits first. U+00E4 gives 0, 14 and, with two zero
    // bits added to its last four, 16: "&AOQ-".
    void AppendShifted(const std::vector<uint16_t>& units, std::string* out)
    {
        out->push_back('&');
        uint32_t bits = 0;
        int count = 0;
        for (uint16_t unit : units) {
            bits = (bits << 16) | unit;
            count += 16;
            while (count >= 6) {
                count -= 6;
                out->push_back(kAlphabet[(bits >> count) & 0x3F]);
            }
            // At most 4 bits are carried over to the next unit, so 32 bits are wide enough.
            bits &= (1u << count) - 1;
        }
        if (count > 0)
            out->push_back(kAlphabet[(bits << (6 - count)) & 0x3F]);
        out->push_back('-');
    }

    // The UTF-16 units of one shifted run, or nothing for bad base64 or leftover bits.
    std::optional<std::vector<uint16_t>> ReadShifted(std::string_view run)
    {
        std::vector<uint16_t> units;
        uint32_t bits = 0;
        int count = 0;
        for (char c : run) {
            const int value = AlphabetValue(c);
            if (value < 0)
                return std::nullopt;
            bits = (bits << 6) | static_cast<uint32_t>(value);
            count += 6;
            if (count >= 16) {
                count -= 16;
                units.push_back(static_cast<uint16_t>(bits >> count));
                bits &= (1u << count) - 1;
            }
        }
        // What is left must be less than a digit and all zero, as AppendShifted pads it: "AOQ"
        // leaves 2 zero bits after 0x00E4, while "AOQA" leaves 8 and is refused.
        if (count >= 6 || bits != 0 || units.empty())
            return std::nullopt;
        return units;
    }

    bool AppendDecoded(const std::vector<uint16_t>& units, std::string* out)
    {
        for (size_t i = 0; i < units.size(); ++i) {
            char32_t c = units[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c < 0xE000) {
                return false;
            }
            // The encoder writes these characters plainly, so a shifted one would be a second
            // spelling.
            if (IsPrintable(c))
                return false;
            AppendUtf8(c, out);
        }
        return true;
    }

} // namespace

std::optional<std::string> EncodeModifiedUtf7(std::string_view utf8)
{
    std::string out;
    std::vector<uint16_t> pending;
    for (size_t at = 0; at < utf8.size();) {
        const Utf8Step step = NextCodePoint(utf8, at);
        if (!step.valid)
            return std::nullopt;
        at += step.length;
        if (!IsPrintable(step.codePoint)) {
            AppendUnits(step.codePoint, &pending);
            continue;
        }
        // A run has to be closed before a printable character: "a", U+00FC, "b" becomes "a&APw-b".
        if (!pending.empty())
            AppendShifted(pending, &out);
        pending.clear();
        out += step.codePoint == '&' ? "&-" : std::string(1, static_cast<char>(step.codePoint));
    }
    if (!pending.empty())
        AppendShifted(pending, &out);
    return out;
}

std::optional<std::string> DecodeModifiedUtf7(std::string_view text)
{
    std::string out;
    bool lastWasShift = false;
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (!IsPrintable(static_cast<unsigned char>(c)))
            return std::nullopt;
        if (c != '&') {
            out.push_back(c);
            ++at;
            lastWasShift = false;
            continue;
        }
        // "-" is not in the base64 alphabet, so the first one ends the run.
        const size_t end = text.find('-', at + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        // Nothing between the two signs means a plain "&", not an empty run.
        if (end == at + 1) {
            out.push_back('&');
            lastWasShift = false;
        } else {
            const auto units = ReadShifted(text.substr(at + 1, end - at - 1));
            // Two shifted runs side by side are one the encoder would have written as one.
            if (!units || lastWasShift || !AppendDecoded(*units, &out))
                return std::nullopt;
            lastWasShift = true;
        }
        at = end + 1;
    }
    return out;
}

} // namespace vantrel
