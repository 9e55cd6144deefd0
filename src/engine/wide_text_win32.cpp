/*
 * Converts text between UTF-8 and UTF-16, and turns paths into the long form that the Windows file
 * API takes. Each conversion calls the API twice, first for the length and then for the text.
 * WidePath builds on WideText and FullPath, and gives an empty string for empty or invalid text.
 */
#include "engine/wide_text_win32.h"

#include <windows.h>

namespace vantrel {
namespace {

    constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
    constexpr wchar_t kDevicePrefix[] = L"\\\\.\\";

    std::wstring FullPath(const std::wstring& path)
    {
        DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        if (needed == 0) {
            return path;
        }
        std::wstring full(needed, L'\0');
        DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
        // On success the length leaves out the terminating null, so it is below `needed`; a larger
        // one means the path outgrew the buffer between the calls.
        if (length == 0 || length >= needed) {
            return path;
        }
        full.resize(length);
        return full;
    }

} // namespace

std::wstring WideText(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    auto size = static_cast<int>(text.size());
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    }
    return wide;
}

std::string Utf8Text(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    auto size = static_cast<int>(text.size());
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    }
    return utf8;
}

std::wstring WidePath(const std::string& path)
{
    std::wstring wide = WideText(path);
    if (wide.empty()) {
        return wide;
    }
    // Windows does not normalise a path under the long prefix, so such a path must reach the API
    // unchanged.
    if (wide.rfind(kLongPrefix, 0) == 0 || wide.rfind(kDevicePrefix, 0) == 0) {
        return wide;
    }
    for (wchar_t& c : wide) {
        c = c == L'/' ? L'\\' : c;
    }
    std::wstring full = FullPath(wide);
    if (full.rfind(kDevicePrefix, 0) == 0 || full.rfind(kLongPrefix, 0) == 0) {
        return full;
    }
    if (full.rfind(L"\\\\", 0) == 0) {
        // Dropping one backslash turns "\\server\share" into "\\?\UNC\server\share".
        return std::wstring(kLongPrefix) + L"UNC" + full.substr(1);
    }
    return kLongPrefix + full;
}

} // namespace vantrel
