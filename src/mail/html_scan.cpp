/*
 * Splits HTML into tags and text without building a tree, and decodes character references.
 * ReadMarkup is called at a '<' and reports where it stopped; callers continue from there, and
 * after an opening script or style tag they use RawTextEnd to pass the content. Attribute values
 * go through DecodeCharacterReferences while a tag is read, whereas the text between tags is left
 * to the caller to decode. Unterminated markup runs to the end of the input instead of failing,
 * and no state is kept between calls.
 */
#include "mail/html_scan.h"
#include "mail/ascii_text.h"
#include "mail/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vantrel {

namespace {

    // Latin-1's named references, U+00A0 to U+00FF in order.
    constexpr std::string_view kLatin1Names
        = "nbsp iexcl cent pound curren yen brvbar sect uml copy ordf laquo not shy reg macr deg plusmn sup2 sup3 "
          "acute micro para middot cedil sup1 ordm raquo frac14 frac12 frac34 iquest Agrave Aacute Acirc Atilde Auml "
          "Aring AElig Ccedil Egrave Eacute Ecirc Euml Igrave Iacute Icirc Iuml ETH Ntilde Ograve Oacute Ocirc Otilde "
          "Ouml times Oslash Ugrave Uacute Ucirc Uuml Yacute THORN szlig agrave aacute acirc atilde auml aring aelig "
          "ccedil egrave eacute ecirc euml igrave iacute icirc iuml eth ntilde ograve oacute ocirc otilde ouml divide "
          "oslash ugrave uacute ucirc uuml yacute thorn yuml ";

    struct NamedReference {
        std::string_view name;
        char32_t codePoint;
    };

    constexpr NamedReference kOtherNames[] = { { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' },
        { "apos", '\'' }, { "euro", 0x20AC }, { "trade", 0x2122 }, { "hellip", 0x2026 }, { "mdash", 0x2014 },
        { "ndash", 0x2013 }, { "lsquo", 0x2018 }, { "rsquo", 0x2019 }, { "sbquo", 0x201A }, { "ldquo", 0x201C },
        { "rdquo", 0x201D }, { "bdquo", 0x201E }, { "bull", 0x2022 }, { "dagger", 0x2020 }, { "Dagger", 0x2021 },
        { "permil", 0x2030 }, { "lsaquo", 0x2039 }, { "rsaquo", 0x203A }, { "OElig", 0x152 }, { "oelig", 0x153 },
        { "Scaron", 0x160 }, { "scaron", 0x161 }, { "Yuml", 0x178 }, { "fnof", 0x192 }, { "circ", 0x2C6 },
        { "tilde", 0x2DC }, { "ensp", 0x2002 }, { "emsp", 0x2003 }, { "thinsp", 0x2009 }, { "zwnj", 0x200C },
        { "zwj", 0x200D }, { "lrm", 0x200E }, { "rlm", 0x200F } };

    // The references that browsers read without their ';'.
    constexpr std::string_view kLegacyNames[] = { "amp", "lt", "gt", "quot", "nbsp" };

    bool IsSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    }

    bool IsAlnum(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    // Looks a name up with case kept, since "Agrave" and "agrave" are different letters. Returns 0
    // for an unknown name, which is free to mean that because no listed name stands for U+0000.
    char32_t NamedCodePoint(std::string_view name)
    {
        size_t index = 0;
        for (size_t at = 0; at < kLatin1Names.size(); ++index) {
            // The list ends with a space so that this search succeeds for the last name as well.
            // Without it, at would wrap round to 0 and an unknown name would loop forever.
            const size_t space = kLatin1Names.find(' ', at);
            if (kLatin1Names.substr(at, space - at) == name)
                return 0xA0 + static_cast<char32_t>(index);
            at = space + 1;
        }
        for (const NamedReference& reference : kOtherNames) {
            if (reference.name == name)
                return reference.codePoint;
        }
        return 0;
    }

    // Decodes "&#NNN;" or "&#xHH;" at `at`; returns its length, 0 when it is none.
    size_t NumericReference(std::string_view text, size_t at, std::string& out)
    {
        size_t i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const size_t digitsBegin = i;
        uint32_t value = 0;
        for (; i < text.size(); ++i) {
            const char c = LowerAscii(text[i]);
            const bool digit = c >= '0' && c <= '9';
            if (!digit && !(hex && c >= 'a' && c <= 'f'))
                break;
            // Capping at 0x110000, one past the last code point, keeps long digit runs from
            // overflowing: even 0x110000 * 16 + 15 fits in 32 bits. The cap survives further
            // digits or is reached again, so the value still ends up out of range.
            value = std::min<uint32_t>(
                value * (hex ? 16 : 10) + static_cast<uint32_t>(digit ? c - '0' : c - 'a' + 10), 0x110000);
        }
        if (i == digitsBegin)
            return 0;
        // Numbers from 0x80 to 0x9F are taken as Windows-1252 bytes, as browsers do, and not as
        // control characters: "&#146;" becomes a right single quotation mark.
        if (value >= 0x80 && value < 0xA0)
            out += Windows1252ToUtf8(std::string(1, static_cast<char>(value)));
        else
            AppendUtf8(value == 0 || value > 0x10FFFF ? kReplacementCharacter : value, &out);
        // The ';' is optional but is consumed when present. "&#65;" returns 5, and "&#65 " returns
        // 4 and leaves the space as text.
        return i - at + (i < text.size() && text[i] == ';' ? 1 : 0);
    }

    // Decodes a named reference at `at` and returns its length, or 0 with `out` untouched when
    // there is none.
    size_t NamedReferenceAt(std::string_view text, size_t at, std::string& out)
    {
        size_t end = at + 1;
        // Stops after eight name characters, more than any listed name needs, so a long word after
        // '&' costs little.
        while (end < text.size() && end - at <= 8 && IsAlnum(text[end]))
            ++end;
        const std::string_view name = text.substr(at + 1, end - at - 1);
        const bool terminated = end < text.size() && text[end] == ';';
        // The whole run of letters and digits must be a legacy name: "&amp " is decoded, while
        // "&ampx " stays as text.
        if (!terminated && std::ranges::find(kLegacyNames, name) == std::end(kLegacyNames))
            return 0;
        const char32_t codePoint = NamedCodePoint(name);
        if (codePoint == 0)
            return 0;
        AppendUtf8(codePoint, &out);
        return end - at + (terminated ? 1 : 0);
    }

    bool IsAlpha(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    size_t SkipSpaces(std::string_view html, size_t at)
    {
        while (at < html.size() && IsSpace(html[at]))
            ++at;
        return at;
    }

    // No tag of real mail has more; a hostile one of a million would cost far more memory than its bytes.
    constexpr size_t kMaxAttributes = 256;

    // Reads one attribute starting at `at`; returns where the next one may start. Past
    // kMaxAttributes it is read over and not kept.
    size_t ReadAttribute(std::string_view html, size_t at, HtmlTag* tag)
    {
        size_t i = at;
        std::string name;
        // A '=' in first place is taken into the name. Together with the caller having skipped
        // spaces and '/' and ruled out '>', this means at least one character is consumed, so the
        // loop in ReadMarkup moves forward.
        while (i < html.size() && !IsSpace(html[i]) && html[i] != '>' && (html[i] != '=' || i == at))
            name.push_back(LowerAscii(html[i++]));
        i = SkipSpaces(html, i);
        std::string_view value;
        if (i < html.size() && html[i] == '=') {
            i = SkipSpaces(html, i + 1);
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                // An unclosed quote takes the rest of the input as the value. The min calls turn
                // npos into the size, which keeps the length and the new position in range.
                const size_t close = std::min(html.find(html[i], i + 1), html.size());
                value = html.substr(i + 1, close - i - 1);
                i = std::min(close + 1, html.size());
            } else {
                const size_t valueBegin = i;
                // A '/' does not end an unquoted value, since URLs contain it; in "<a href=x/>"
                // the value is "x/".
                while (i < html.size() && !IsSpace(html[i]) && html[i] != '>')
                    ++i;
                value = html.substr(valueBegin, i - valueBegin);
            }
        }
        if (tag->attributes.size() < kMaxAttributes)
            tag->attributes.emplace_back(std::move(name), DecodeCharacterReferences(value));
        return i;
    }

} // namespace

std::string HtmlTag::Attribute(std::string_view attributeName) const
{
    // The first of several attributes with the same name wins. Stored names are lower case, so the
    // name asked for must be too.
    for (const auto& [key, value] : attributes) {
        if (key == attributeName)
            return value;
    }
    return {};
}

std::string DecodeCharacterReferences(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t amp = text.find('&', at);
        out.append(text.substr(at, (amp == std::string_view::npos ? text.size() : amp) - at));
        if (amp == std::string_view::npos)
            break;
        const bool numeric = amp + 1 < text.size() && text[amp + 1] == '#';
        // Both helpers append the decoded character themselves and return 0 when nothing was
        // decoded; the '&' is then copied and reading goes on behind it. Output is not scanned
        // again, so "&amp;lt;" gives "&lt;" and not "<".
        const size_t length = numeric ? NumericReference(text, amp, out) : NamedReferenceAt(text, amp, out);
        if (length == 0)
            out.push_back('&');
        at = amp + std::max<size_t>(length, 1);
    }
    return out;
}

bool ReadMarkup(std::string_view html, size_t at, HtmlTag* tag, size_t* end)
{
    *tag = {};
    const std::string_view rest = html.substr(at);
    const auto skipTo = [&](std::string_view close, size_t from) {
        const size_t found = html.find(close, from);
        *end = found == std::string_view::npos ? html.size() : found + close.size();
        return true;
    };
    if (rest.starts_with("<!--"))
        return skipTo("-->", at + 4);
    if (rest.starts_with("<!") || rest.starts_with("<?"))
        return skipTo(">", at + 2);
    size_t i = at + 1;
    tag->closing = i < html.size() && html[i] == '/';
    i += tag->closing ? 1 : 0;
    // A letter must follow '<' or '</', so the '<' in "a < b" or "<3" is left to the caller as
    // text. `*end` is not set in this case.
    if (i >= html.size() || !IsAlpha(html[i]))
        return false;
    while (i < html.size() && !IsSpace(html[i]) && html[i] != '>' && html[i] != '/')
        tag->name.push_back(LowerAscii(html[i++]));
    while (true) {
        // A '/' between attributes counts as a space, which makes "<br/>" read the same as "<br>".
        while (i < html.size() && (IsSpace(html[i]) || html[i] == '/'))
            ++i;
        if (i >= html.size() || html[i] == '>') {
            *end = std::min(i + 1, html.size());
            return true;
        }
        i = ReadAttribute(html, i, tag);
    }
}

size_t RawTextEnd(std::string_view html, size_t at, std::string_view name)
{
    for (size_t lt = html.find("</", at); lt != std::string_view::npos; lt = html.find("</", lt + 2)) {
        const std::string_view candidate = html.substr(lt + 2, name.size());
        // Only the input side is lowered, so `name` has to be in lower case already, as ReadMarkup
        // delivers it.
        if (candidate.size() == name.size()
            && std::ranges::equal(candidate, name, [](char a, char b) { return LowerAscii(a) == b; }))
            return lt;
    }
    return html.size();
}

} // namespace vantrel
