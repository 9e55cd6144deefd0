/*
 * Splits a structured header value into its leading token and its parameters, decoded to UTF-8.
 * Parameters are read one by one and sorted into two collections: names with an RFC 2231 suffix
 * are gathered as numbered sections, the others are decoded at once. Sections can come in any
 * order, so they are joined after the reading is done. They enter the result before the plain
 * ones, which makes the extended form of a name win over its plain form.
 */
#include "mail/mime_params.h"
#include "mail/ascii_text.h"
#include "mail/charset.h"
#include "mail/encoded_words.h"
#include "mail/utf8.h"

#include <algorithm>
#include <map>
#include <set>

namespace vantrel {

namespace {

    // Far more than any real field has; a hostile field of millions would cost many times its bytes.
    constexpr size_t kMaxParams = 100;

    int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = LowerAscii(c);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    }

    // One parameter as it was read: the name already in lower case, the value still raw header
    // bytes.
    struct RawParam {
        std::string name;
        std::string value;
        bool quoted = false;
    };

    // One "name=value" from `at`, which is left after the ';' that ends it.
    RawParam ReadParam(std::string_view text, size_t& at)
    {
        RawParam param;
        const size_t nameEnd = std::min(text.find_first_of("=;", at), text.size());
        param.name = LowerCase(Trim(text.substr(at, nameEnd - at)));
        at = nameEnd;
        // A name without "=" gives an empty value. Stepping over the ';' here guarantees progress,
        // which ends the caller's loop.
        if (at >= text.size() || text[at] == ';') {
            at = std::min(at + 1, text.size());
            return param;
        }
        ++at;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (at < text.size() && text[at] == '"') {
            param.quoted = true;
            // Within quotes a ';' is part of the value, and a backslash stands for the character
            // after it. An unclosed quote runs to the end of the text.
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\' && at + 1 < text.size())
                    ++at;
                param.value.push_back(text[at]);
            }
            // Whatever stands between the closing quote and the next ';' is dropped.
            const size_t end = text.find(';', at);
            at = end == std::string_view::npos ? text.size() : end + 1;
            return param;
        }
        const size_t end = std::min(text.find(';', at), text.size());
        param.value = std::string(Trim(text.substr(at, end - at)));
        at = std::min(end + 1, text.size());
        return param;
    }

    // Text as it stands in a header: valid UTF-8 kept, else Windows-1252; encoded words decoded.
    std::string HeaderText(std::string_view raw)
    {
        return DecodeEncodedWords(RawHeaderTextToUtf8(raw));
    }

    std::string PercentDecoded(std::string_view text)
    {
        std::string bytes;
        bytes.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            // A '%' without two hex digits after it is kept as it stands, so "100%" comes through
            // unchanged.
            if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
                bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
                i += 2;
            } else {
                bytes.push_back(text[i]);
            }
        }
        return bytes;
    }

    // The pieces of one RFC 2231 parameter, by section number; `encoded` marks "name*n*=".
    struct Piece {
        std::string value;
        bool encoded = false;
    };
    using Sections = std::map<unsigned, Piece>;

    // Splits "name*3*" into "name", 3 and true; false when `name` has no RFC 2231 suffix.
    bool SplitExtended(std::string_view name, std::string* base, unsigned* section, bool* encoded)
    {
        // A leading '*' leaves no base name, so such a name is treated as a plain one.
        const size_t star = name.find('*');
        if (star == std::string_view::npos || star == 0)
            return false;
        *base = std::string(name.substr(0, star));
        std::string_view rest = name.substr(star + 1);
        *section = 0;
        *encoded = rest.empty() || rest.ends_with('*');
        // "name*" alone is a whole value in the encoded form, taken as section 0.
        if (rest.empty())
            return true;
        if (*encoded)
            rest.remove_suffix(1);
        // At most four digits, so std::stoul gets a number it can always hold. On false the
        // outputs may already be written; the caller then uses the full name, and "name*abc" stays
        // a plain parameter.
        if (rest.empty() || rest.size() > 4 || !std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        *section = static_cast<unsigned>(std::stoul(std::string(rest)));
        return true;
    }

    // Joins the sections in ascending order, which the map supplies; a gap in the numbers is
    // passed over.
    std::string JoinSections(const Sections& sections)
    {
        std::string charset;
        std::string bytes;
        bool first = true;
        for (const auto& [number, piece] : sections) {
            std::string_view value = piece.value;
            if (piece.encoded && first && number == 0) {
                // The charset and language stand before the value, set off by two quotes:
                // "utf-8'en'%e2%82%ac" gives the charset "utf-8" and three bytes. With fewer than
                // two quotes the whole piece is value.
                const size_t quote = value.find('\'');
                const size_t second = quote == std::string_view::npos ? quote : value.find('\'', quote + 1);
                if (second != std::string_view::npos) {
                    charset = std::string(value.substr(0, quote));
                    value.remove_prefix(second + 1);
                }
            }
            // Bytes are collected first and converted after the loop, because a multi-byte
            // character may be split between two sections.
            bytes += piece.encoded ? PercentDecoded(value) : std::string(value);
            first = false;
        }
        std::string text;
        if (!charset.empty() && ConvertToUtf8(charset, bytes, &text))
            return text;
        return RawHeaderTextToUtf8(bytes);
    }

    // Keeps the first value of each name; `seen` holds the names kept so far.
    void AddFirst(MimeParams& params, std::set<std::string>& seen, std::string name, std::string value)
    {
        // `name` is copied into the set before it is moved into the list, so the two steps can't
        // change places.
        if (seen.insert(name).second)
            params.emplace_back(std::move(name), std::move(value));
    }

} // namespace

ParameterizedValue ParseParameterized(std::string_view value)
{
    ParameterizedValue result;
    const size_t semicolon = std::min(value.find(';'), value.size());
    result.token = LowerCase(Trim(value.substr(0, semicolon)));
    std::map<std::string, Sections> extended;
    MimeParams plain;
    std::set<std::string> plainSeen;
    std::set<std::string> seen;
    size_t kept = 0;
    for (size_t at = std::min(semicolon + 1, value.size()); at < value.size() && kept < kMaxParams;) {
        RawParam param = ReadParam(value, at);
        std::string base;
        unsigned section = 0;
        bool encoded = false;
        if (param.name.empty())
            continue;
        // Nameless parameters, such as those between two ';' in a row, don't count towards the
        // limit.
        ++kept;
        // Of two pieces with the same number, try_emplace keeps the first; "x*1" and "x*01" are
        // both section 1.
        if (SplitExtended(param.name, &base, &section, &encoded))
            extended[base].try_emplace(section, Piece { std::move(param.value), encoded });
        else
            AddFirst(plain, plainSeen, std::move(param.name), HeaderText(param.value));
    }
    // Extended names go first: with both filename="a.txt" and filename*=utf-8''b.txt, the result
    // holds "b.txt" in whichever order they came.
    for (auto& [name, sections] : extended)
        AddFirst(result.params, seen, name, JoinSections(sections));
    for (auto& [name, text] : plain)
        AddFirst(result.params, seen, std::move(name), std::move(text));
    return result;
}

} // namespace vantrel
