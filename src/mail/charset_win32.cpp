#include "mail/charset.h"
#include "mail/own_charsets.h"

#include <climits>
#include <string>
#include <string_view>
#include <utility>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vantrel {

namespace {

    // Our canonical names and the Windows code pages that read them. The others are read in
    // own_charsets.h, as glibc's iconv reads them: the single-byte charsets (Windows lacks
    // ISO-8859-10, -14 and -16, and its pages read some bytes otherwise); ISO-2022-JP, as 50220
    // gives JIS X 0208 code page 932's forms; GB18030, as 54936 gives private-use code points
    // where glibc gives characters (and Wine has neither page); US-ASCII, as 20127 takes high bytes.
    constexpr std::pair<std::string_view, UINT> kCodePages[] = {
        { "UTF-8", CP_UTF8 },
        { "CP932", 932 },
        { "EUC-JP", 20932 },
        { "GBK", 936 },
        { "CP950", 950 },
        { "CP949", 949 },
    };

    UINT CodePage(std::string_view canonical)
    {
        for (const auto& [name, page] : kCodePages) {
            if (name == canonical)
                return page;
        }
        return 0;
    }

    bool ToWide(UINT page, std::string_view bytes, std::wstring* wide)
    {
        const int length = static_cast<int>(bytes.size());
        const int count = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
        if (count <= 0)
            return false;
        wide->resize(static_cast<size_t>(count));
        return MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), length, wide->data(), count) == count;
    }

    bool ToUtf8(const std::wstring& wide, std::string* utf8)
    {
        const int length = static_cast<int>(wide.size());
        const int count
            = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
        if (count <= 0)
            return false;
        utf8->resize(static_cast<size_t>(count));
        return WideCharToMultiByte(
                   CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8->data(), count, nullptr, nullptr)
            == count;
    }

    bool PageToUtf8(UINT page, std::string_view bytes, std::string* out)
    {
        if (bytes.size() > static_cast<size_t>(INT_MAX / 2))
            return false;
        std::wstring wide;
        std::string utf8;
        if (!bytes.empty() && (!ToWide(page, bytes, &wide) || !ToUtf8(wide, &utf8)))
            return false;
        *out = std::move(utf8);
        return true;
    }

    // One character of a double-byte code page, given as its two bytes.
    PairReader PairOf(UINT page)
    {
        return [page](unsigned char lead, unsigned char trail, std::string* out) {
            const char pair[2] = { static_cast<char>(lead), static_cast<char>(trail) };
            std::wstring wide;
            std::string utf8;
            if (!ToWide(page, std::string_view(pair, 2), &wide) || wide.size() != 1 || !ToUtf8(wide, &utf8))
                return false;
            out->append(utf8);
            return true;
        };
    }

    // As glibc: a byte above 0x7F is not ASCII.
    bool AsciiToUtf8(std::string_view bytes, std::string* out)
    {
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) > 0x7F)
                return false;
        }
        out->assign(bytes);
        return true;
    }

} // namespace

bool ConvertToUtf8(std::string_view charset, std::string_view bytes, std::string* out)
{
    const std::string_view canonical = CanonicalCharset(charset);
    std::string utf8;
    bool converted = false;
    if (canonical == "US-ASCII")
        converted = AsciiToUtf8(bytes, &utf8);
    else if (IsSingleByte(canonical))
        converted = SingleByteToUtf8(canonical, bytes, &utf8);
    else if (canonical == "ISO-2022-JP")
        converted = Iso2022JpToUtf8(bytes, PairOf(20932), &utf8);
    else if (canonical == "GB18030")
        converted = Gb18030ToUtf8(bytes, PairOf(936), &utf8);
    else if (const UINT page = CodePage(canonical); page != 0)
        converted = PageToUtf8(page, bytes, &utf8);
    if (converted)
        *out = std::move(utf8);
    return converted;
}

} // namespace vantrel
