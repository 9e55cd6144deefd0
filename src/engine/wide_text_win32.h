#pragma once

// Windows only: the conversions between the program's UTF-8 and the UTF-16 that the
// Windows API takes. Part of the Win32 file layer; the console uses them too.
#include <string>

namespace vantrel {

// UTF-8 to UTF-16; an empty string for text that is not valid UTF-8.
std::wstring WideText(const std::string& text);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8Text(const std::wstring& text);

// A UTF-8 path as the file API takes it: absolute, '/' turned into '\', with the "\\?\"
// prefix that lifts the 260-character limit. Devices ("\\.\NUL") are left as they are.
std::wstring WidePath(const std::string& path);

} // namespace vantrel
