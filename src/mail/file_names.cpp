/*
 * Builds file names from mail text in a fixed order: CleanText drops characters and collapses
 * blanks, SafeNamePart strips leading dots and cuts to length, and only then does SafeNameText
 * check for device names, since a cut can produce one. DateSubjectName goes without that check, as
 * its names begin with a date or "undated". Limits are counted in bytes of UTF-8, and cuts fall
 * between characters.
 */
#include "mail/file_names.h"
#include "mail/mail_date.h"
#include "mail/utf8.h"

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

    bool IsSpaceLike(char32_t c)
    {
        // U+00A0 is the no-break space and U+3000 the ideographic space.
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0 || c == 0x3000;
    }

    // Characters no file system takes, or that show text other than what is stored.
    bool IsDropped(char32_t c)
    {
        constexpr std::u32string_view kPunctuation = U"/\\<>:\"|?*";
        // Past the control characters come zero-width and direction marks, embeddings and
        // overrides, the word joiner and isolates, the byte-order mark and the Arabic letter mark.
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || kPunctuation.find(c) != std::u32string_view::npos
            || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069)
            || c == 0xFEFF || c == 0x061C;
    }

    std::string CleanText(std::string_view utf8)
    {
        std::string out;
        bool pendingSpace = false;
        for (size_t at = 0; at < utf8.size();) {
            const Utf8Step step = NextCodePoint(utf8, at);
            at += step.length;
            const char32_t c = step.valid ? step.codePoint : kReplacementCharacter;
            // Has to come before IsDropped, which would swallow tabs and line ends and so join the
            // words around them.
            if (IsSpaceLike(c)) {
                // The space is only noted, and written once a kept character follows, so the text
                // neither begins nor ends with one. "a / b" becomes "a b".
                pendingSpace = !out.empty();
                continue;
            }
            if (IsDropped(c))
                continue;
            if (pendingSpace)
                out.push_back(' ');
            pendingSpace = false;
            AppendUtf8(c, &out);
        }
        return out;
    }

    std::string Upper(std::string_view text)
    {
        std::string upper(text);
        std::ranges::transform(upper, upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
        return upper;
    }

    // Clean text without a leading dot and within `maxBytes`; unlike SafeNameText, it may be a
    // device name, which is harmless behind a prefix.
    std::string SafeNamePart(std::string_view utf8, size_t maxBytes)
    {
        std::string clean = CleanText(utf8);
        const size_t firstKept = clean.find_first_not_of(". ");
        // Text of dots and spaces alone becomes empty.
        clean.erase(0, firstKept == std::string::npos ? clean.size() : firstKept);
        return CutName(clean, maxBytes);
    }

} // namespace

bool IsReservedDeviceName(std::string_view name)
{
    // The part before the first dot counts, without its trailing spaces: "con .txt" gives "CON "
    // and then "CON".
    std::string stem = Upper(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    constexpr std::array<std::string_view, 6> kPlain = { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" };
    if (std::ranges::find(kPlain, stem) != kPlain.end())
        return true;
    if (!stem.starts_with("COM") && !stem.starts_with("LPT"))
        return false;
    // The last three are the superscript digits one, two and three in UTF-8. COM0 and COM10 are
    // ordinary names.
    const std::string_view digit = std::string_view(stem).substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2"
        || digit == "\xC2\xB3";
}

std::string CutName(std::string_view name, size_t maxBytes)
{
    size_t end = 0;
    for (size_t at = 0; at < name.size();) {
        // A character is taken whole or not at all: with `maxBytes` 4, "abc" and a two-byte letter
        // would need 5, so "abc" is left.
        const size_t next = at + NextCodePoint(name, at).length;
        if (next > maxBytes)
            break;
        end = at = next;
    }
    // Done after the cut, which can leave a space or dot at the end.
    while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '.'))
        --end;
    return std::string(name.substr(0, end));
}

std::string SafeNameText(std::string_view utf8, size_t maxBytes)
{
    std::string text = SafeNamePart(utf8, maxBytes);
    if (IsReservedDeviceName(text))
        text = CutName("_" + text, maxBytes);
    return text;
}

std::string DateSubjectName(std::optional<int64_t> date, std::string_view subjectUtf8)
{
    std::string name = date ? NameDate(*date) : std::string("undated");
    name += " - ";
    // After "2003-05-14 1230 - ", 18 bytes, the subject may take 128.
    const std::string subject = SafeNamePart(subjectUtf8, kMaxNameBytes - name.size());
    name += subject.empty() ? std::string("(no subject)") : subject;
    return name;
}

} // namespace vantrel
