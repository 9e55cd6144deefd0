#include "mail/charset.h"

#include <climits>
#include <string>
#include <string_view>
#include <utility>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vantrel {

namespace {

    // Our canonical names and the Windows code pages that read them. ISO-8859-10, -14 and -16
    // have no Windows code page: those stay unknown here, and their encoded words stay as written.
    constexpr std::pair<std::string_view, UINT> kCodePages[] = {
        { "UTF-8", CP_UTF8 },
        { "US-ASCII", 20127 },
        { "ISO-8859-1", 28591 },
        { "ISO-8859-2", 28592 },
        { "ISO-8859-3", 28593 },
        { "ISO-8859-4", 28594 },
        { "ISO-8859-5", 28595 },
        { "ISO-8859-6", 28596 },
        { "ISO-8859-7", 28597 },
        { "ISO-8859-8", 28598 },
        { "ISO-8859-9", 28599 },
        { "ISO-8859-11", 874 },
        { "ISO-8859-13", 28603 },
        { "ISO-8859-15", 28605 },
        { "WINDOWS-1250", 1250 },
        { "WINDOWS-1251", 1251 },
        { "WINDOWS-1252", 1252 },
        { "WINDOWS-1253", 1253 },
        { "WINDOWS-1254", 1254 },
        { "WINDOWS-1255", 1255 },
        { "WINDOWS-1256", 1256 },
        { "WINDOWS-1257", 1257 },
        { "WINDOWS-1258", 1258 },
        { "KOI8-R", 20866 },
        { "KOI8-U", 21866 },
        { "CP932", 932 },
        { "ISO-2022-JP", 50220 },
        { "EUC-JP", 20932 },
        { "GBK", 936 },
        { "GB18030", 54936 },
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

    // The ISO-2022 pages refuse every flag; the others report invalid input only when asked.
    DWORD DecodeFlags(UINT page)
    {
        return page >= 50220 && page <= 50229 ? 0 : MB_ERR_INVALID_CHARS;
    }

    bool ToWide(UINT page, std::string_view bytes, std::wstring* wide)
    {
        const int length = static_cast<int>(bytes.size());
        const int count = MultiByteToWideChar(page, DecodeFlags(page), bytes.data(), length, nullptr, 0);
        if (count <= 0)
            return false;
        wide->resize(static_cast<size_t>(count));
        return MultiByteToWideChar(page, DecodeFlags(page), bytes.data(), length, wide->data(), count) == count;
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

} // namespace

bool ConvertToUtf8(std::string_view charset, std::string_view bytes, std::string* out)
{
    const UINT page = CodePage(CanonicalCharset(charset));
    if (page == 0 || bytes.size() > static_cast<size_t>(INT_MAX / 2))
        return false;
    if (bytes.empty()) {
        out->clear();
        return true;
    }
    std::wstring wide;
    std::string utf8;
    if (!ToWide(page, bytes, &wide) || !ToUtf8(wide, &utf8))
        return false;
    *out = std::move(utf8);
    return true;
}

} // namespace vantrel
