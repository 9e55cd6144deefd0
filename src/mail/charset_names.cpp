/*
 * Maps the charset names found in mail to a fixed set of canonical names. A name is first reduced
 * to a key without case and separators, so that "Shift_JIS" and "shift-jis" meet in one entry. The
 * key is looked up in the alias table and only then tried as a numbered ISO-8859 or Windows name.
 * Results are views of string literals, so they stay valid after the call.
 */
#include "mail/charset.h"

#include <array>
#include <string>
#include <utility>

namespace vantrel {

namespace {

    // Keys are lower case with '-', '_', '.' and spaces removed.
    constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
        { "utf8", "UTF-8" },
        { "unicode11utf8", "UTF-8" },
        { "xunicode20utf8", "UTF-8" },
        { "usascii", "US-ASCII" },
        { "ascii", "US-ASCII" },
        { "us", "US-ASCII" },
        { "ansix341968", "US-ASCII" },
        { "latin1", "ISO-8859-1" },
        { "l1", "ISO-8859-1" },
        { "latin2", "ISO-8859-2" },
        { "latin3", "ISO-8859-3" },
        { "latin4", "ISO-8859-4" },
        { "cyrillic", "ISO-8859-5" },
        { "arabic", "ISO-8859-6" },
        { "greek", "ISO-8859-7" },
        { "hebrew", "ISO-8859-8" },
        { "latin5", "ISO-8859-9" },
        { "latin6", "ISO-8859-10" },
        { "thai", "ISO-8859-11" },
        { "tis620", "ISO-8859-11" },
        { "latin7", "ISO-8859-13" },
        { "latin8", "ISO-8859-14" },
        { "latin9", "ISO-8859-15" },
        { "latin0", "ISO-8859-15" },
        { "latin10", "ISO-8859-16" },
        { "koi8r", "KOI8-R" },
        { "koi8u", "KOI8-U" },
        { "shiftjis", "CP932" },
        { "sjis", "CP932" },
        { "xsjis", "CP932" },
        { "mskanji", "CP932" },
        { "windows31j", "CP932" },
        { "cp932", "CP932" },
        { "iso2022jp", "ISO-2022-JP" },
        { "csiso2022jp", "ISO-2022-JP" },
        { "eucjp", "EUC-JP" },
        { "xeucjp", "EUC-JP" },
        { "gb2312", "GBK" },
        { "gbk", "GBK" },
        { "xgbk", "GBK" },
        { "cp936", "GBK" },
        { "euccn", "GBK" },
        { "gb18030", "GB18030" },
        { "big5", "CP950" },
        { "xxbig5", "CP950" },
        { "cp950", "CP950" },
        { "euckr", "CP949" },
        { "ksc56011987", "CP949" },
    };

    // "KS_C_5601-1987" becomes "ksc56011987". Other punctuation, such as a colon, stays in the key
    // and so keeps it from matching.
    std::string Key(std::string_view name)
    {
        std::string key;
        for (char c : name) {
            if (c == '-' || c == '_' || c == '.' || c == ' ')
                continue;
            key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
        return key;
    }

    // The number after `prefix` in `key` when it lies in [low, high], else 0.
    int NumberAfter(std::string_view key, std::string_view prefix, int low, int high)
    {
        // A bare prefix is no match, and at most four digits are taken, which is enough for 1258
        // and keeps `number` far from overflow.
        if (!key.starts_with(prefix) || key.size() == prefix.size() || key.size() > prefix.size() + 4)
            return 0;
        int number = 0;
        for (char c : key.substr(prefix.size())) {
            // One stray character refuses the whole key: "iso88598i" gives 0, not 8.
            if (c < '0' || c > '9')
                return 0;
            number = number * 10 + (c - '0');
        }
        // 0 can stand for no match because the callers ask for ranges that begin at 1 and at 1250.
        return number >= low && number <= high ? number : 0;
    }

    // Indexed by part number, so empty names hold places 0 and 12; a request for part 12 thus
    // comes out as an unknown charset.
    constexpr std::array<std::string_view, 17> kIsoNames = { "", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4",
        "ISO-8859-5", "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-10", "ISO-8859-11", "",
        "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16" };

    constexpr std::array<std::string_view, 9> kWindowsNames = { "WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252",
        "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255", "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258" };

} // namespace

// The alias table goes first, so names such as "cp932" are settled before the "cp" prefix is
// tried.
std::string_view CanonicalCharset(std::string_view name)
{
    const std::string key = Key(name);
    for (const auto& [alias, canonical] : kAliases) {
        if (key == alias)
            return canonical;
    }
    if (int part = NumberAfter(key, "iso8859", 1, 16))
        return kIsoNames[part];
    // "x-cp1252" has the key "xcp1252": only "xcp" begins it, the number is 1252, and entry 1252 -
    // 1250 = 2 is "WINDOWS-1252".
    for (std::string_view prefix : { "windows", "cp", "xcp" }) {
        if (int page = NumberAfter(key, prefix, 1250, 1258))
            return kWindowsNames[page - 1250];
    }
    return {};
}

} // namespace vantrel
